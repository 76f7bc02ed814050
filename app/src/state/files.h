#pragma once
// Writing the application's files in its data folder: whole files through a
// temporary file renamed over the target, whole files in place, and single
// appended lines. Files are created with mode 0666 before the umask;
// nothing is synced to disk. A failure is the operating system's error.

#include <optional>
#include <string>
#include <string_view>

#include "base/os_error.h"

namespace sorvane::app::state {

// Writes `bytes` to `temp` (created or truncated), then renames it over
// `target`. A temporary file left by a failure stays.
std::optional<OsError> write_replacing(const std::string& target, const std::string& temp,
                                       std::string_view bytes);
// Creates or truncates `target` and writes `bytes`.
std::optional<OsError> write_in_place(const std::string& target, std::string_view bytes);
// Opens `path` for appending (created when missing) and writes `bytes` in one call.
std::optional<OsError> append_bytes(const std::string& path, std::string_view bytes);

}  // namespace sorvane::app::state
