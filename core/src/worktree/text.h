#pragma once
// Trimming of text read from gitdir files and git output. Private to the
// worktree modules.

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::worktree::detail {

// Removes leading and trailing Unicode white space (the White_Space
// property, line breaks included) from valid UTF-8 text.
std::string_view trim_white(std::string_view text);

// The whole file as bytes; none when it cannot be opened or read (a folder
// included).
std::optional<std::string> read_file(const std::string& path);
// The same, also none when the bytes are not valid UTF-8.
std::optional<std::string> read_text(const std::string& path);

}  // namespace sorvane::worktree::detail
