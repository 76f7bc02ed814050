#pragma once
// Puts verified update bytes in place of a program file: they are written
// to a new file beside it (same folder, so the rename is atomic on one file
// system), flushed, given the old file's mode, and renamed over it. Until
// that rename the old program is untouched; on any failure the new file is
// removed and the old one stays as it was.

#include <string>
#include <string_view>

#include "base/result.h"

namespace sorvane::app::update {

// The running program's own file (/proc/self/exe resolved).
Result<std::string, std::string> running_program();

Result<Unit, std::string> install_by_rename(const std::string& target, std::string_view bytes);

}  // namespace sorvane::app::update
