// `sorvane worktrees` on fixture repositories, with git and a fake gh on an
// isolated PATH and HOME and the XDG folders inside the test's own folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "fixture.h"
#include "fixture_git.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class WorktreesCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git not found";
    home_ = t_.mkdir("home");
    t_.mkdir("bin");
    t_.symlink(find_program("git"), "bin/git");

    repo_ = g_.repo_with_commit("home/code/repo");
    g_.git(repo_, {"remote", "add", "origin", "https://ci:t0ken@github.com/acme/widgets.git"});
    merged_ = g_.add_worktree(repo_, "home/code/wt-merged", "merged");
    squashed_ = g_.add_worktree(repo_, "home/code/wt-squashed", "feature");
    g_.commit(squashed_, "f.txt", "f");
    detached_ = g_.add_worktree_existing(repo_, "home/code/wt-detached", "feature", true);
    const std::string stale = g_.add_worktree(repo_, "home/code/wt-stale", "stale");
    g_.delete_worktree_folder(stale);
    for (const auto& wt : {merged_, squashed_, detached_}) g_.stamp_gitdir(g_.gitdir_of(wt), kOldDate);

    const std::string pr = R"({"number":42,"headRefOid":")" + g_.head(squashed_) +
                           R"(","mergedAt":"2024-01-01T00:00:00Z","url":"https://github.com/acme/widgets/pull/42",)"
                           R"("baseRefName":"main","headRepositoryOwner":{"login":"acme"}})";
    t_.script("bin/gh", "printf '%s\\n' \"$*\" >> '" + (t_ / "gh.log") +
                            "'\n"
                            "case \"$1 $8\" in\n"
                            "  'repo '*) printf '%s' '{\"defaultBranchRef\":{\"name\":\"main\"},\"owner\":{\"login\":"
                            "\"acme\"}}' ;;\n"
                            "  'pr feature') printf '%s' '[" +
                            pr +
                            "]' ;;\n"
                            "  *) printf '[]' ;;\n"
                            "esac\n");
  }

  ProgramResult run(const std::vector<std::string>& args) const {
    RunOptions o;
    o.env = isolated_env(home_);
    for (auto& e : o.env)
      if (e.starts_with("PATH=")) e = "PATH=" + (t_ / "bin");
    o.cwd = t_.path();
    return run_sorvane(args, o);
  }

  std::string gh_log() const { return read_file(t_ / "gh.log"); }

  TempDir t_;
  GitFixture g_{t_};
  std::string home_, repo_, merged_, squashed_, detached_;
};

TEST_F(WorktreesCommand, TextReportListsDormantWorktreesAndTheirCommands) {
  const auto r = run({"worktrees", home_ + "/code", t_ / "nowhere"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("\x1b[")));
  EXPECT_THAT(r.out, HasSubstr("3 dormant worktrees are holding "));
  EXPECT_THAT(r.out, HasSubstr("of 3 found \xc2\xb7 idle 30+ days"));
  EXPECT_THAT(r.out, HasSubstr("2 clean, merged or pushed"));
  EXPECT_THAT(r.out, HasSubstr("\n  STATUS     "));
  EXPECT_THAT(r.out, HasSubstr("  BRANCH      PATH\n"));  // as wide as "(detached)"
  EXPECT_THAT(r.out, HasSubstr("(detached)  ~/code/wt-detached"));
  EXPECT_THAT(r.out, HasSubstr("└ 2 unpushed commits, not merged"));
  EXPECT_THAT(r.out, HasSubstr("1 stale worktree record points at a deleted folder"));
  EXPECT_THAT(r.out, HasSubstr("~/code/repo  →  ~/code/wt-stale"));
  EXPECT_THAT(r.out, HasSubstr("git -C \"" + repo_ + "\" worktree remove \"" + squashed_ + "\"\n"));
  EXPECT_THAT(r.out, HasSubstr("git -C \"" + repo_ + "\" worktree remove \"" + merged_ + "\"\n"));
  EXPECT_THAT(r.out, HasSubstr("Removing a worktree keeps its branch"));
  EXPECT_THAT(r.out, HasSubstr("under ~/code in "));
  EXPECT_EQ(r.err, "warning: skipping " + (t_ / "nowhere") + " (not a folder)\n");
  // The credentials of the remote never reach gh or the output.
  EXPECT_THAT(gh_log(), HasSubstr("repo view github.com/acme/widgets "));
  EXPECT_THAT(gh_log() + r.out + r.err, Not(HasSubstr("t0ken")));
}

TEST_F(WorktreesCommand, JsonReportWithAndWithoutGitHub) {
  auto r = run({"worktrees", "--json", "--profile", home_ + "/code"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.out.ends_with("}\n"));
  auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["schema_version"], 1);
  ASSERT_EQ(doc["findings"].size(), 3u);
  std::map<std::string, nlohmann::json> by_path;
  for (const auto& f : doc["findings"]) by_path[f["path"]] = f;
  const auto& sq = by_path.at(squashed_);
  EXPECT_EQ(sq["id"], "worktree:" + squashed_);
  EXPECT_EQ(sq["status"], "REMOVABLE");
  EXPECT_EQ(sq["tier"], "regenerable");
  EXPECT_EQ(sq["reason"], "clean, squash-merged in PR #42");
  EXPECT_EQ(sq["details"]["merged_pr"]["url"], "https://github.com/acme/widgets/pull/42");
  EXPECT_EQ(sq["cleanup"]["command"],
            nlohmann::json::array({"git", "-C", repo_, "worktree", "remove", squashed_}));
  EXPECT_EQ(by_path.at(merged_)["reason"], "clean, merged into main");
  EXPECT_EQ(by_path.at(detached_)["status"], "REVIEW");
  EXPECT_TRUE(by_path.at(detached_)["cleanup"].is_null());
  EXPECT_EQ(doc["stale_metadata"].size(), 1u);
  EXPECT_THAT(r.err, HasSubstr("profile walk "));
  EXPECT_THAT(r.err, HasSubstr(" gh "));
  EXPECT_THAT(r.err, HasSubstr(" 2 gh calls"));

  const auto before = gh_log();
  r = run({"worktrees", "--json", "--no-gh", home_ + "/code"});
  ASSERT_EQ(r.status, 0) << r.err;
  doc = nlohmann::json::parse(r.out);
  for (const auto& f : doc["findings"])
    if (f["path"] == squashed_) {
      EXPECT_EQ(f["status"], "REVIEW");
      EXPECT_EQ(f["reason"], "2 unpushed commits, not merged");
      EXPECT_TRUE(f["details"]["merged_pr"].is_null());
    }
  EXPECT_EQ(gh_log(), before);
}

TEST_F(WorktreesCommand, NothingFoundAndNoUsableRoot) {
  t_.mkdir("home/empty");
  auto r = run({"worktrees", "--no-gh", home_ + "/empty"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\n  No git worktrees found under ~/empty.\n"
                               "  Try pointing it at your code folder:  sorvane worktrees ~/code\n\n"
                               "  Scanned 1 folder under ~/empty in "));

  r = run({"worktrees", "--json", t_ / "nowhere"});
  EXPECT_EQ(r.status, 1);
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["error"]["code"], "no_valid_roots");
}

}  // namespace
}  // namespace sorvane::testing
