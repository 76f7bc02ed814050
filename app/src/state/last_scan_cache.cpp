/*
 * Shares one parse of the last scan between callers and repeats it only when the file's identity
 * changes. A hit needs `mu_` alone, so it does not wait for a running parse. A miss takes
 * `parse_mu_`, checks again, parses without `mu_` and then publishes the copy; the locks are taken
 * in that order.
 */
#include "state/last_scan_cache.h"

#include <sys/stat.h>

#include "base/paths.h"
#include "state/compact_json.h"
#include "state/last_scan.h"

namespace sorvane::app::state {

std::optional<LastScanCache::Identity> LastScanCache::identity_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                  static_cast<std::int64_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::shared_ptr<const LastScanCopy> LastScanCache::get(const std::string& data_dir) {
  const std::string path = join_path(data_dir, "last-scan.json");
  auto fresh = [&](const std::optional<Identity>& id) { return path_ == path && id && identity_ == id; };
  {
    std::lock_guard lock(mu_);
    if (fresh(identity_of(path))) return copy_;
  }
  std::lock_guard parsing(parse_mu_);
  // Taken before the read: a file replaced during it is read again next time.
  const auto id = identity_of(path);
  {
    // Another caller may have finished the parse while this one waited for `parse_mu_`.
    std::lock_guard lock(mu_);
    if (fresh(id)) return copy_;
  }
  std::shared_ptr<const LastScanCopy> copy;
  if (auto bundle = read_last_scan(data_dir)) {
    auto made = std::make_shared<LastScanCopy>();
    made->compact = compact_json(*bundle);
    made->bundle = std::move(*bundle);
    copy = std::move(made);
  }
  std::lock_guard lock(mu_);
  path_ = path;
  // A failed read leaves no identity behind, so the next call tries the file again.
  identity_ = copy ? id : std::nullopt;
  copy_ = copy;
  return copy;
}

}  // namespace sorvane::app::state
