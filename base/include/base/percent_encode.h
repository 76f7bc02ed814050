#pragma once
// The Path= value of a freedesktop.org trashinfo file, as this project
// writes it: every byte but [A-Za-z0-9-._~/] as %XX (upper-case hex). The
// cleanup writes it and the undo compares with it, so both use this one.

#include <string>
#include <string_view>

namespace sorvane {

std::string percent_encode_path(std::string_view path);

}  // namespace sorvane
