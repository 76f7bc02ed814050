#pragma once
// Bytes from the kernel or from tools become text only here.

#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Decodes bytes as UTF-8, replacing every maximal invalid subpart with U+FFFD
// (the substitution practice of Unicode, which also matches what mainstream
// lossy decoders produce). The result is always valid UTF-8.
std::string lossy_utf8(std::string_view bytes);

// lossy_utf8 of each path, in order.
std::vector<std::string> lossy_paths(const std::vector<std::string>& paths);

// True when the bytes are already valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Number of code points in valid UTF-8 text.
std::size_t code_points(std::string_view text);

// The Unicode White_Space property, line breaks included.
bool is_white_space(char32_t c);

}  // namespace sorvane
