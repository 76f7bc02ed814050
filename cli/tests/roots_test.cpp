/*
 * Checks how scan roots from the command line become absolute paths, when a printed path has its
 * folder part dimmed, and when the tip about the desktop app is shown. The home folder, painter
 * and environment value are passed in as arguments, so no case changes the process environment;
 * only the working directory is read from the process. The cases share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "report/roots.h"
#include "term/hint.h"

namespace sorvane::cli {
namespace {

// Gives an empty string when getcwd fails, which includes a path too long for the buffer.
std::string cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

TEST(ResolveRoots, ExpansionAndAbsolutePaths) {
  const std::optional<std::string> home = "/home/u";
  // "~" expands only when it is alone or followed by "/", so "~x" is an ordinary relative name.
  // The clean-up is textual and partial: "./" and a doubled slash go, but ".." stays, "/abs/"
  // keeps its slash and an empty root stays empty. Order and duplicates are kept.
  auto r = report::resolve_roots({"~", "~/code", "~x", "a/../b", "./a//b", "/abs/", "", "~/code"}, home);
  ASSERT_TRUE(r);
  const std::string here = cwd();
  EXPECT_EQ(*r, (std::vector<std::string>{"/home/u", "/home/u/code", here + "/~x", here + "/a/../b", here + "/a/b",
                                          "/abs/", "", "/home/u/code"}));
  // With no home known, "~" is not an error: it is treated as a folder name below the working
  // directory.
  auto no_home = report::resolve_roots({"~/code"}, std::nullopt);
  ASSERT_TRUE(no_home);
  EXPECT_EQ((*no_home)[0], here + "/~/code");
}

TEST(ResolveRoots, DefaultIsTheHomeAsGiven) {
  auto r = report::resolve_roots({}, std::string("/home/u/"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, std::vector<std::string>{"/home/u/"});
  // No roots and no home leave nothing to scan, so this is the case that returns an error.
  auto none = report::resolve_roots({}, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code(), "no_home_dir");
}

TEST(PathCell, DimsTheFolderPart) {
  term::Painter on(true);
  EXPECT_EQ(report::path_cell("~/code/app", on), "\x1b[2m~/code/\x1b[0mapp");
  EXPECT_EQ(report::path_cell("app", on), "app");
  // Nothing follows the last slash, so there is no name to set apart and the path is left
  // undimmed.
  EXPECT_EQ(report::path_cell("~/code/", on), "~/code/");
  EXPECT_EQ(report::path_cell("app", on, report::Dim::Whole), "\x1b[2mapp\x1b[0m");
  EXPECT_EQ(report::path_cell("~/code/app", term::Painter(false)), "~/code/app");
}

TEST(Hint, WhenTheTipShows) {
  EXPECT_TRUE(term::hint_enabled(true, false, ProgressMode::Auto, nullptr));
  EXPECT_TRUE(term::hint_enabled(true, false, ProgressMode::Off, ""));
  EXPECT_TRUE(term::hint_enabled(true, false, ProgressMode::Auto, "0"));
  // Only an unset value, an empty one and exactly "0" keep the tip. The text is not read as a
  // number or a boolean, so "00", " 0" and "false" all turn it off.
  for (const char* off : {"1", "yes", "false", "00", " 0"})
    EXPECT_FALSE(term::hint_enabled(true, false, ProgressMode::Auto, off)) << off;
  EXPECT_FALSE(term::hint_enabled(false, false, ProgressMode::Auto, nullptr));
  EXPECT_FALSE(term::hint_enabled(true, true, ProgressMode::Auto, nullptr));
  EXPECT_FALSE(term::hint_enabled(true, false, ProgressMode::Json, nullptr));
  EXPECT_EQ(term::hint_line(term::Painter(false)),
            std::string("\n  Tip: the free sorvane desktop app watches this for you: ") + term::kAppUrl + "\n");
  // Eight bytes cover the newline, two spaces, the four-byte dim code and the "T".
  EXPECT_EQ(term::hint_line(term::Painter(true)).substr(0, 8), "\n  \x1b[2mT");
}

}  // namespace
}  // namespace sorvane::cli
