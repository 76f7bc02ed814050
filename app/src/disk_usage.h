#pragma once
// How large the volume holding a path is and how much of it an unprivileged
// user may still fill: what the disk monitor samples, the tray shows and
// the disk commands report.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sorvane::app {

struct DiskUsage {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
  bool operator==(const DiskUsage&) const = default;
};

// statvfs of the volume that holds `path`: f_frsize × f_blocks and
// f_frsize × f_bavail, saturating instead of wrapping. Nothing when the path
// holds a NUL byte or statvfs fails.
std::optional<DiskUsage> disk_usage(const std::string& path);

// The measuring seam: `disk_usage` in the application, a table in tests.
using MeasureFn = std::function<std::optional<DiskUsage>(const std::string& path)>;

}  // namespace sorvane::app
