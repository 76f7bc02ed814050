#pragma once
// Metadata helpers shared by the walkers, the detectors and the cleanup
// engine.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/os_error.h"
#include "base/result.h"

namespace sorvane::fs {

// The path with every symbolic link resolved, or the failure's error.
Result<std::string, OsError> canonical(std::string_view path);
// The same, or the path as given when it cannot be resolved.
std::string canonical_or_same(std::string_view path);

// A folder, symbolic links followed.
bool is_folder(std::string_view path);

// lstat, or the failure's error.
Result<struct stat, OsError> lstat_path(std::string_view path);

// Modification time of the entry itself (links not followed) in seconds,
// fraction included; 0 when it cannot be read or lies before the epoch.
double mtime_secs(std::string_view path);

inline std::uint64_t allocated_bytes(const struct stat& st) {
  return st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512u : 0u;
}

}  // namespace sorvane::fs
