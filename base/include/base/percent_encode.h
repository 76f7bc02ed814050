#pragma once
// The Path= value of a freedesktop.org trashinfo file, as this project
// writes it: every byte but [A-Za-z0-9-._~/] as %XX (upper-case hex). The
// cleanup writes it and the undo compares with it, so both use this one.

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

std::string percent_encode_path(std::string_view path);

// A Path= value as any Trash tool may have written it: every "%XX" (either
// case of hex) becomes its byte, everything else stays. None when a "%" is
// not followed by two hex digits.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace sorvane
