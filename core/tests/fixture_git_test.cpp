/*
 * Checks the git fixture that other tests lean on, using real git commands. The tests build
 * repositories, a remote and worktrees in a temporary folder, then ask git or the file system
 * whether the set-up took hold: dates, configuration, stamps, stale records and a squash merge.
 */
#include "fixture_git.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace sorvane::testing {
namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

TEST(GitFixture, IsolatesConfigurationAndBackDatesCommits) {
  TempDir t;
  GitFixture g(t);
  const std::string repo = g.repo_with_commit("repo", kOldDate);
  EXPECT_EQ(trimmed(g.git(repo, {"log", "-1", "--format=%ct %at %an"})),
            std::to_string(kOldDate) + " " + std::to_string(kOldDate) + " Fixture");
  // --show-origin prints the file a value was read from; finding the fixture's home in it shows
  // that the user's own configuration is not the source.
  EXPECT_EQ(trimmed(g.git(repo, {"config", "--show-origin", "user.email"})).find(g.home()) != std::string::npos,
            true);
  EXPECT_EQ(trimmed(g.git(repo, {"symbolic-ref", "--short", "HEAD"})), "main");
}

TEST(GitFixture, BuildsRemotesAndWorktreesWithStamps) {
  TempDir t;
  GitFixture g(t);
  const std::string repo = g.repo_with_commit("repo");
  g.add_remote(repo, "remote.git");
  g.push(repo, "main");
  g.set_remote_head(repo, "main");
  EXPECT_EQ(trimmed(g.git(repo, {"symbolic-ref", "refs/remotes/origin/HEAD"})), "refs/remotes/origin/main");

  const std::string wt = g.add_worktree(repo, "wt/feat", "feat");
  g.commit(wt, "f.txt", "x\n", kOldDate + kDay);
  g.push(wt, "feat");
  // Counts commits of HEAD that no remote-tracking branch has; 0 means the push updated those refs
  // too.
  EXPECT_EQ(trimmed(g.git(wt, {"rev-list", "--count", "HEAD", "--not", "--remotes"})), "0");

  const std::string gitdir = g.gitdir_of(wt);
  EXPECT_EQ(gitdir, repo + "/.git/worktrees/feat");
  // Stamping comes after the commit and push, as a commit writes to the git dir and gives its
  // files new times.
  g.stamp_gitdir(gitdir, kOldDate);
  struct stat st;
  ASSERT_EQ(::stat((gitdir + "/HEAD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, kOldDate);
  ASSERT_EQ(::stat((gitdir + "/index").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, kOldDate);

  g.lock_worktree(repo, wt);
  EXPECT_EQ(::stat((gitdir + "/locked").c_str(), &st), 0);
}

TEST(GitFixture, StaleRecordsOrphansAndSquashMerges) {
  TempDir t;
  GitFixture g(t);
  const std::string repo = g.repo_with_commit("repo");
  // Two opposite breakages: gone loses its folder but keeps its record in the repository, orphan
  // keeps its folder and .git file but loses the git dir that file points to.
  const std::string gone = g.add_worktree(repo, "gone", "gone");
  const std::string orphan = g.add_worktree(repo, "orphan", "orphan");
  const std::string orphan_gitdir = g.gitdir_of(orphan);
  g.delete_worktree_folder(gone);
  g.delete_gitdir(orphan);
  struct stat st;
  EXPECT_NE(::stat(gone.c_str(), &st), 0);
  EXPECT_EQ(::stat((repo + "/.git/worktrees/gone/gitdir").c_str(), &st), 0);
  EXPECT_EQ(::stat((orphan + "/.git").c_str(), &st), 0);
  EXPECT_NE(::stat(orphan_gitdir.c_str(), &st), 0);

  const std::string wt = g.add_worktree(repo, "sq", "sq");
  g.commit(wt, "a", "1\n");
  g.commit(wt, "b", "2\n");
  g.squash_merge(repo, "sq");
  // The squashed branch is not an ancestor of main, yet its tree is there.
  EXPECT_NE(g.try_git(wt, {"merge-base", "--is-ancestor", "HEAD", "main"}).code, 0);
  EXPECT_EQ(trimmed(g.git(repo, {"diff", "main", "sq", "--stat"})), "");

  g.gitignore(repo, {"node_modules/"});
  g.write(repo, "untracked.txt", "u\n");
  EXPECT_NE(g.git(repo, {"status", "--porcelain"}).find("?? untracked.txt"), std::string::npos);
  // git throws when the command fails, whereas try_git above hands back the exit code.
  EXPECT_THROW(g.git(repo, {"no-such-command"}), std::runtime_error);
}

}  // namespace
}  // namespace sorvane::testing
