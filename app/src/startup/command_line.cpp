/*
 * Builds the version and help texts from the context's constants and picks between them by the
 * arguments; printing and exiting are left to the caller.
 */
#include "startup/command_line.h"

#include <fmt/format.h>

#include "context/identity.h"

namespace sorvane::app::startup {

std::string version_text() { return fmt::format("{}-app {}\n", context::kProductName, context::kAppVersion); }

std::string help_text() {
  // The placeholders are numbered because the name is used several times; fmt does not allow
  // mixing "{0}" with plain "{}" in one format string.
  return fmt::format(
      "{0}-app {1}: finds and cleans the disk space that developer tools leave behind.\n"
      "\n"
      "Usage: {0}-app [--help | --version]\n"
      "\n"
      "Without options it opens its window, or brings the running one to the front.\n"
      "Where a tray shows its icon, it stays there until \"Quit {0}\"; where none\n"
      "shows, it runs while its window is open.\n"
      "\n"
      "  -h, --help     print this help and exit\n"
      "  --version      print the version and exit\n",
      context::kProductName, context::kAppVersion);
}

std::optional<std::string> answer_without_display(const std::vector<std::string>& args) {
  // For "-x", "-h", "--version" the loop passes over "-x" and returns the help text at "-h".
  for (const std::string& arg : args) {
    if (arg == "--version") return version_text();
    if (arg == "--help" || arg == "-h") return help_text();
  }
  return std::nullopt;
}

}  // namespace sorvane::app::startup
