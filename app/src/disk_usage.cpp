/*
 * Turns one statvfs call into byte counts.
 */
#include "disk_usage.h"

#include <sys/statvfs.h>

#include "base/parse_int.h"

namespace sorvane::app {

std::optional<DiskUsage> disk_usage(const std::string& path) {
  // statvfs would stop at the first NUL and measure a shorter path instead.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  return DiskUsage{saturating_mul(vfs.f_frsize, vfs.f_blocks), saturating_mul(vfs.f_frsize, vfs.f_bavail)};
}

}  // namespace sorvane::app
