#include "startup/command_line.h"

#include <gtest/gtest.h>

namespace sorvane::app::startup {
namespace {

TEST(CommandLine, VersionAndHelpAreAnsweredOthersLeftToTheApp) {
  EXPECT_EQ(version_text(), "sorvane-app 0.1.6\n");
  // Where no tray host shows the icon, closing the window ends the app: the
  // help says what holds in both cases, as the man page does.
  EXPECT_EQ(help_text(),
            "sorvane-app 0.1.6: finds and cleans the disk space that developer tools leave behind.\n"
            "\n"
            "Usage: sorvane-app [--help | --version]\n"
            "\n"
            "Without options it opens its window, or brings the running one to the front.\n"
            "Where a tray shows its icon, it stays there until \"Quit sorvane\"; where none\n"
            "shows, it runs while its window is open.\n"
            "\n"
            "  -h, --help     print this help and exit\n"
            "  --version      print the version and exit\n");
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> answer;
  } cases[] = {
      {{}, std::nullopt},
      {{"--version"}, version_text()},
      {{"--help"}, help_text()},
      {{"-h"}, help_text()},
      {{"--help", "--version"}, help_text()},
      {{"--gapplication-service"}, std::nullopt},
      {{"version"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_without_display(c.args), c.answer) << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace sorvane::app::startup
