#pragma once
// The `save_png` command: writes the page's PNG image to the file the user
// chose in the save dialog. Only the dialog's last answer is accepted, and
// only once, so a page can never name a file of its own choosing.

#include <optional>
#include <string>

#include "shell.h"

namespace sorvane::app::commands {

// True when `path` is absolute and its last component ends in a "." and
// three characters equal to "png" ignoring ASCII case (".png" alone, ".."
// and names without a dot have no extension).
bool is_png_path(const std::string& path);

// The checks in order, then the write (created or truncated, 0666 before
// the umask, no folder created). The failure texts: "choose a .png file",
// "not a PNG image", "that's a folder", "could not save: {os error}".
std::optional<std::string> save_png(Shell& shell, const std::string& path, const std::string& data);

}  // namespace sorvane::app::commands
