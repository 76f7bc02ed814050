#pragma once
// Reading small files whole (git's pointer files, tool configuration, the
// mount table). Every descriptor is opened close-on-exec: a child started
// meanwhile on another thread must not inherit it. Only regular files are
// read: a named pipe or a device where a configuration file is expected
// would block the open or the read for as long as nobody writes to it.

#include <cstddef>
#include <optional>
#include <string>

#include "base/fd.h"

namespace sorvane::fs {

// A read-only descriptor of `path` when it is a regular file (symbolic links
// followed unless `extra_flags` holds O_NOFOLLOW); an empty owner with errno set
// otherwise (EINVAL for a file of another type). The open itself never
// waits: it is non-blocking, and the type is checked on the descriptor, so
// the file cannot be swapped between the check and the read. `extra_flags`
// are added to O_RDONLY | O_CLOEXEC | O_NOCTTY.
Fd open_regular(const std::string& path, int extra_flags = 0);
// The same check for any access: `flags` (O_WRONLY | O_CREAT, say) are
// added to O_CLOEXEC | O_NOCTTY | O_NONBLOCK, `mode` is that of a file the
// open creates. A writer must never block on a named pipe either.
Fd open_regular_as(const std::string& path, int flags, unsigned mode = 0666);
// The whole file as bytes; none when it cannot be opened or read, or is not
// a regular file. `extra_flags` as for open_regular.
std::optional<std::string> read_file(const std::string& path, int extra_flags = 0);
// The same, also none when the bytes are not valid UTF-8.
std::optional<std::string> read_text(const std::string& path);
// Everything left to read from `fd`, which is closed in every case.
std::optional<std::string> read_to_end(Fd fd);
// At most `limit` bytes from the start of the file (fewer when it is
// shorter or a read fails part-way); none when it cannot be opened or is
// not a regular file.
std::optional<std::string> read_head(const std::string& path, std::size_t limit);

}  // namespace sorvane::fs
