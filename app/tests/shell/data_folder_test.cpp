/*
 * Checks two answers: where the data folder lies, worked out from the environment, and which
 * existing folder makes a data folder foreign. Both tests walk a table of cases, with an empty
 * string standing for "no result". The first changes the environment of the whole process; the
 * second builds real folders under a temporary directory and changes their owners.
 */
#include "data_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "fixture.h"

namespace sorvane::app {
namespace {

TEST(DataFolder, FromTheEnvironment) {
  struct passwd* pw = getpwuid(getuid());
  // The fallback for an empty HOME depends on the machine, so it is read here; without a passwd
  // entry the last case expects no folder.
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
    // Each case sets or unsets both variables, so nothing carries over from the case before.
    if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
    if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1); else unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(data_folder().value_or(""), c.expected) << "HOME=" << (c.home ? c.home : "(unset)")
                                                      << " XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)");
  }
  setenv("HOME", "/h", 1);
  EXPECT_EQ(home_folder(), std::optional<std::string>("/h"));
}

// Who may start on which data folder. Folders of another user are made by
// root only, so the cases run as root (as on the build machines) and are
// skipped otherwise.
TEST(DataFolder, AFolderOfAnotherUserIsForeign) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  sorvane::testing::TempDir t;
  const uid_t nobody = 65534;
  const auto give = [&](const std::string& rel) { ASSERT_EQ(chown((t / rel).c_str(), nobody, nobody), 0) << rel; };
  struct Case {
    const char* what;
    std::vector<const char*> own, theirs;  // folders made, ours and another user's
    const char* data;                      // the data folder, under t
    const char* foreign;                   // "": none
  };
  const Case cases[] = {
      {"their data folder", {}, {"a", "a/app"}, "a/app", "a/app"},
      {"their folder above a missing one", {}, {"b"}, "b/share/app", "b"},
      {"our data folder in their home", {"c/app"}, {"c"}, "c/app", ""},
      {"ours above a missing one", {"d"}, {}, "d/share/app", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ours come first: "c/app" is made as root, then chown gives away "c" alone, as it does not
    // reach into the folder.
    for (const char* rel : c.own) t.mkdir(rel);
    for (const char* rel : c.theirs) {
      t.mkdir(rel);
      give(rel);
    }
    // The nearest existing folder decides: for "b/share/app" only "b" exists, so "b" is reported.
    const auto found = foreign_data_folder(t / c.data);
    if (!*c.foreign) {
      EXPECT_FALSE(found) << found->folder;
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, t / c.foreign);
    EXPECT_EQ(found->owner, nobody);
  }
}

}  // namespace
}  // namespace sorvane::app
