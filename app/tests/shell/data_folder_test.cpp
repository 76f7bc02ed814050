#include "data_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace sorvane::app {
namespace {

TEST(DataFolder, FromTheEnvironment) {
  struct passwd* pw = getpwuid(getuid());
  std::string pw_home = pw && pw->pw_dir ? pw->pw_dir : "";
  struct Case {
    const char* home;      // nullptr: unset
    const char* xdg;       // nullptr: unset
    std::string expected;  // "" : none
  } cases[] = {
      {"/h", "/x", "/x/dev.sorvane.app"},
      {"/h", nullptr, "/h/.local/share/dev.sorvane.app"},
      {"/h", "relative/data", "/h/.local/share/dev.sorvane.app"},
      {"/h", "", "/h/.local/share/dev.sorvane.app"},
      {"/h/", nullptr, "/h/.local/share/dev.sorvane.app"},
      {"", "/x", "/x/dev.sorvane.app"},
      {"", nullptr, pw_home.empty() ? "" : pw_home + "/.local/share/dev.sorvane.app"},
  };
  for (const auto& c : cases) {
    if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
    if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1); else unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(data_folder().value_or(""), c.expected) << "HOME=" << (c.home ? c.home : "(unset)")
                                                      << " XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)");
  }
  setenv("HOME", "/h", 1);
  EXPECT_EQ(home_folder(), std::optional<std::string>("/h"));
}

}  // namespace
}  // namespace sorvane::app
