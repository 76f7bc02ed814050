#pragma once
// mkdir -p for the cleanup engine's own folders (the action log's, the
// Trash's). Internal to the cleanup engine.

#include <sys/types.h>

#include <string>

namespace sorvane::clean {

// Creates `dir` and its missing parents; only the folders it creates get
// `mode` (less the umask). An existing folder is fine; an existing
// non-folder fails with ENOTDIR. False with errno set on failure.
bool make_folders(const std::string& dir, mode_t mode);

}  // namespace sorvane::clean
