#pragma once
// One parsed copy of last-scan.json for the readers that only look: the
// pages' bootstrap and the tray. With tens of thousands of findings a parse
// takes a few hundred milliseconds, so the file is parsed once per version
// and the copy handed out shared. A version is the file's identity (device,
// inode, size, modification time): the app replaces the file by a rename,
// which always gives it a new inode, so every write is seen.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sorvane::app::state {

struct LastScanCopy {
  nlohmann::json bundle;
  std::string compact;  // the bundle as the pages get it
};

class LastScanCache {
 public:
  // The last scan of `data_dir`; null when it is missing or not one JSON
  // value. Callers that arrive while the file is being parsed wait for that
  // parse and share its result.
  std::shared_ptr<const LastScanCopy> get(const std::string& data_dir);

 private:
  struct Identity {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0, mtime_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> identity_of(const std::string& path);

  std::mutex parse_mu_;  // one parse at a time
  std::mutex mu_;        // the fields below
  std::string path_;
  std::optional<Identity> identity_;
  std::shared_ptr<const LastScanCopy> copy_;
};

}  // namespace sorvane::app::state
