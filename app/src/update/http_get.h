#pragma once
// One blocking HTTP(S) GET through libsoup, for the update feed and the
// update file. Call it off the GUI thread. The body is kept in memory, up
// to a limit, so nothing reaches the disk before its signature is checked.

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace sorvane::app::update {

struct HttpOptions {
  uint64_t max_bytes = 512ull << 20;
  unsigned timeout_seconds = 60;  // for connecting and for each read
  // Called after each received chunk: bytes so far, total (0 when unknown).
  std::function<void(uint64_t received, uint64_t total)> progress;
};

Result<std::string, std::string> http_get(const std::string& url, const HttpOptions& options = {});

}  // namespace sorvane::app::update
