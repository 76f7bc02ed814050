#pragma once
// One blocking HTTPS GET through libsoup, for the update feed and the
// update file. Call it off the GUI thread. The body is kept in memory, up
// to a limit, so nothing reaches the disk before its signature is checked.
// Every way a fetch can go wrong (an error status, a body over the limit or
// cut off, a trickling server, an address that is not https) is an error
// value; redirects are followed only to https addresses.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace sorvane::app::update {

struct HttpOptions {
  uint64_t max_bytes = 512ull << 20;
  unsigned timeout_seconds = 60;  // for connecting and for each read
  // For the whole fetch: a server that sends a byte now and then never
  // trips the per-read timeout, and must not hold the updater for days.
  std::chrono::milliseconds deadline = std::chrono::hours(1);
  // For tests only: lets plain http reach a server on this machine's
  // loopback address. Everything else must be https.
  bool loopback_http = false;
  // Called after each received chunk: bytes so far, total (0 when unknown).
  std::function<void(uint64_t received, uint64_t total)> progress;
};

Result<std::string, std::string> http_get(const std::string& url, const HttpOptions& options = {});

}  // namespace sorvane::app::update
