#include "startup/command_line.h"

#include <gtest/gtest.h>

namespace sorvane::app::startup {
namespace {

TEST(CommandLine, VersionAndHelpAreAnsweredOthersLeftToTheApp) {
  EXPECT_EQ(version_text(), "sorvane-app 0.1.6\n");
  EXPECT_EQ(help_text().rfind("sorvane-app 0.1.6: ", 0), 0u) << help_text();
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
