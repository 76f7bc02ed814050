#pragma once
// The questions a desktop program answers from its command line alone:
// `--version` and `--help` print on stdout and end the program before a
// display, a window or the data folder is touched, so they work on a
// server, over ssh or in a package build.

#include <optional>
#include <string>
#include <vector>

namespace sorvane::app::startup {

// "sorvane-app 0.1.6\n".
std::string version_text();
std::string help_text();

// The text to print and exit 0 with, when the arguments (without the
// program name) ask for the version or the help; the first such argument
// decides. Other arguments are left to the application, which ignores them.
std::optional<std::string> answer_without_display(const std::vector<std::string>& args);

}  // namespace sorvane::app::startup
