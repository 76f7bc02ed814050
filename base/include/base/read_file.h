#pragma once
// Reading small files whole (git's pointer files, tool configuration, the
// mount table). Every descriptor is opened close-on-exec: a child started
// meanwhile on another thread must not inherit it.

#include <cstddef>
#include <optional>
#include <string>

namespace sorvane::fs {

// The whole file as bytes; none when it cannot be opened or read (a folder
// included). `extra_flags` are added to O_RDONLY | O_CLOEXEC | O_NOCTTY.
std::optional<std::string> read_file(const std::string& path, int extra_flags = 0);
// The same, also none when the bytes are not valid UTF-8.
std::optional<std::string> read_text(const std::string& path);
// Everything left to read from `fd`, which is closed in every case.
std::optional<std::string> read_to_end(int fd);
// At most `limit` bytes from the start of the file (fewer when it is
// shorter or a read fails part-way); none when it cannot be opened.
std::optional<std::string> read_head(const std::string& path, std::size_t limit);

}  // namespace sorvane::fs
