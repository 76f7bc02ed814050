#include <gtest/gtest.h>

#include <unistd.h>

#include "term/hint.h"
#include "report/roots.h"

namespace sorvane::cli {
namespace {

std::string cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

TEST(ResolveRoots, ExpansionAndAbsolutePaths) {
  const std::optional<std::string> home = "/home/u";
  auto r = worktrees::resolve_roots({"~", "~/code", "~x", "a/../b", "./a//b", "/abs/", "", "~/code"}, home);
  ASSERT_TRUE(r);
  const std::string here = cwd();
  EXPECT_EQ(*r, (std::vector<std::string>{"/home/u", "/home/u/code", here + "/~x", here + "/a/../b", here + "/a/b",
                                          "/abs/", "", "/home/u/code"}));
  auto no_home = worktrees::resolve_roots({"~/code"}, std::nullopt);
  ASSERT_TRUE(no_home);
  EXPECT_EQ((*no_home)[0], here + "/~/code");
}

TEST(ResolveRoots, DefaultIsTheHomeAsGiven) {
  auto r = worktrees::resolve_roots({}, std::string("/home/u/"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, std::vector<std::string>{"/home/u/"});
  auto none = worktrees::resolve_roots({}, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code(), "no_home_dir");
}

TEST(PathCell, DimsTheFolderPart) {
  ui::Painter on(true);
  EXPECT_EQ(worktrees::path_cell("~/code/app", on), "\x1b[2m~/code/\x1b[0mapp");
  EXPECT_EQ(worktrees::path_cell("app", on), "app");
  EXPECT_EQ(worktrees::path_cell("~/code/", on), "~/code/");
  EXPECT_EQ(worktrees::path_cell("app", on, worktrees::Dim::Whole), "\x1b[2mapp\x1b[0m");
  EXPECT_EQ(worktrees::path_cell("~/code/app", ui::Painter(false)), "~/code/app");
}

TEST(Hint, WhenTheTipShows) {
  EXPECT_TRUE(hint::enabled(true, false, ProgressMode::Auto, nullptr));
  EXPECT_TRUE(hint::enabled(true, false, ProgressMode::Off, ""));
  EXPECT_TRUE(hint::enabled(true, false, ProgressMode::Auto, "0"));
  for (const char* off : {"1", "yes", "false", "00", " 0"})
    EXPECT_FALSE(hint::enabled(true, false, ProgressMode::Auto, off)) << off;
  EXPECT_FALSE(hint::enabled(false, false, ProgressMode::Auto, nullptr));
  EXPECT_FALSE(hint::enabled(true, true, ProgressMode::Auto, nullptr));
  EXPECT_FALSE(hint::enabled(true, false, ProgressMode::Json, nullptr));
  EXPECT_EQ(hint::line(ui::Painter(false)),
            std::string("\n  Tip: the free sorvane desktop app watches this for you: ") + hint::kAppUrl + "\n");
  EXPECT_EQ(hint::line(ui::Painter(true)).substr(0, 8), "\n  \x1b[2mT");
}

}  // namespace
}  // namespace sorvane::cli
