/*
 * Checks how repositories and artifact folders are found around the scanned roots and matched to
 * each other. Enclosing repositories are found by climbing from a root to the nearest .git, the
 * deep search goes down from the frontier folders, and the last step assigns each artifact to its
 * holder. The first two steps extend the caller's collections in place, so the tests seed them to
 * check merging as well as finding.
 */
#include "sorvane/projects/discovery.h"

#include <gtest/gtest.h>

#include "project_fixture.h"

namespace sorvane::projects {
namespace {

using testing::TempDir;

TEST(EnclosingRepos, NearestDotGitAboveEachRoot) {
  TempDir t;
  t.mkdir("outer/.git");
  const std::string inner = t.mkdir("outer/sub/inner");
  t.write("outer/sub/inner/.git", "gitdir: ../../.git/modules/inner\n");  // a submodule
  const std::string wt = t.mkdir("wt/src");
  t.write("wt/.git", "gitdir: " + t.path() + "/outer/.git/worktrees/wt\n");
  const std::string src = t.mkdir("outer/src/deep");

  worktree::PathSet repos, checkouts;
  // The seeded entry sorts after the new one, which shows that the list is put in path order and
  // not just appended to.
  std::vector<worktree::Candidate> candidates{{t / "zz", t / "outer/.git/worktrees/zz"}};
  add_enclosing_repos({src, inner + "/lib", wt, "/"}, repos, checkouts, candidates);

  EXPECT_EQ(repos, (worktree::PathSet{t / "outer"}));
  // The submodule and the worktree are checkouts but not main repositories. Only the worktree,
  // whose .git file points below .git/worktrees, also becomes a candidate.
  EXPECT_EQ(checkouts, (worktree::PathSet{t / "outer", inner, t / "wt"}));
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].path, t / "wt");
  EXPECT_EQ(candidates[0].gitdir, t / "outer/.git/worktrees/wt");
  EXPECT_EQ(candidates[1].path, t / "zz");

  // Found again (a second root inside the same worktree): not added twice.
  add_enclosing_repos({wt}, repos, checkouts, candidates);
  EXPECT_EQ(candidates.size(), 2u);
}

TEST(DeepSearch, OnlyFrontiersInsideMainRepositories) {
  TempDir t;
  t.mkdir("repo/.git");
  t.mkdir("repo/a/b/c/d/e/f/node_modules/x");
  t.mkdir("repo/a/b/c/d/e/f/g/too-deep/target");  // seven levels below the frontier
  t.mkdir("repo/a/nested/.git");
  t.mkdir("repo/a/nested/dist");
  t.mkdir("repo/a/node_modules/inner/build");  // never entered
  t.mkdir("loose/a/build");
  t.mkdir("sub/.git-holder");
  t.write("sub/.git", "gitdir: elsewhere\n");
  t.mkdir("sub/a/dist");

  worktree::PathSet repos{t / "repo"};
  worktree::PathSet checkouts{t / "repo", t / "sub"};
  // Seeded out of order and with one folder that the search finds again, so the result must be
  // both sorted and free of duplicates.
  std::vector<std::string> artifact_dirs{t / "repo/zzz/dist", t / "repo/a/b/c/d/e/f/node_modules"};
  deep_search({t / "repo/a", t / "loose/a", t / "sub/a"}, repos, checkouts, artifact_dirs);

  // The node_modules six levels below the frontier is still found, but the target at eight is not.
  // The nested repository is searched as well and joins both sets.
  EXPECT_EQ(artifact_dirs, (std::vector<std::string>{t / "repo/a/b/c/d/e/f/node_modules", t / "repo/a/nested/dist",
                                                      t / "repo/a/node_modules", t / "repo/zzz/dist"}));
  EXPECT_EQ(repos, (worktree::PathSet{t / "repo", t / "repo/a/nested"}));
  EXPECT_EQ(checkouts, (worktree::PathSet{t / "repo", t / "repo/a/nested", t / "sub"}));
}

TEST(DeepSearch, NothingSelectedChangesNothing) {
  worktree::PathSet repos, checkouts;
  std::vector<std::string> dirs{"/b", "/a", "/a"};
  deep_search({"/nowhere/x"}, repos, checkouts, dirs);
  // With no frontier inside a main repository the list is not even sorted or cleared of
  // duplicates.
  EXPECT_EQ(dirs, (std::vector<std::string>{"/b", "/a", "/a"}));
}

TEST(AssignArtifacts, NearestHolderMustBeAMainRepository) {
  const worktree::PathSet repos{"/r", "/r/vendor/lib"};
  const worktree::PathSet checkouts{"/r", "/r/vendor/lib", "/r/sub", "/r/wt"};
  const auto got = assign_artifacts(
      {"/r/node_modules", "/r/app/target", "/r/sub/dist", "/r/wt/node_modules", "/r/vendor/lib/build", "/x/dist",
       "/r"},
      repos, checkouts);
  // Folders held by /r/sub or /r/wt are dropped, not passed up to /r. The path "/r" is no artifact
  // of itself, and input order is kept within a repository.
  EXPECT_EQ(got, (RepoCandidates{{"/r", {"/r/node_modules", "/r/app/target"}},
                                 {"/r/vendor/lib", {"/r/vendor/lib/build"}}}));
}

}  // namespace
}  // namespace sorvane::projects
