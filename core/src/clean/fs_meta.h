#pragma once
// Small metadata helpers shared by the re-checks, the delete and the
// worktree removal. Internal to the cleanup engine.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "sorvane/result.h"

namespace sorvane::clean {

// The path with every symbolic link resolved, or the errno of the failure.
Result<std::string, int> canonical(std::string_view path);

// lstat; the errno on failure.
Result<struct stat, int> lstat_path(std::string_view path);

inline std::uint64_t allocated_bytes(const struct stat& st) {
  return st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512u : 0u;
}

}  // namespace sorvane::clean
