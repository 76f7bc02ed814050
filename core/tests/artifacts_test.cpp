/*
 * Checks which folder names count as artifacts or dependencies, and which of the asked paths git
 * reports as ignored. The name tests are pure lookups, while the `IgnoredSubset` tests run a real
 * git on temporary repositories. They also compare `calls()` before and after, to pin down how
 * many git processes a question costs.
 */
#include "sorvane/artifacts.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "fixture_git.h"

namespace sorvane {
namespace {

using testing::GitFixture;
using testing::TempDir;

TEST(ArtifactNames, ExactBytesOnly) {
  for (const char* yes : {"venv", "dist", "Pods", ".venv", ".next", ".nuxt", "build", ".expo", "target", ".turbo",
                          ".build", ".gradle", "coverage", ".dart_tool", ".svelte-kit", "DerivedData",
                          "node_modules", ".parcel-cache"})
    EXPECT_TRUE(artifacts::is_artifact_dir(yes)) << yes;
  // Near misses: other case, a suffix, a trailing slash and the empty name must all fail, so the
  // match is neither by prefix nor case-insensitive.
  for (const char* no : {"Node_modules", "node_modules2", "modules", "", "Build", "pods", "node_modules/",
                         ".cache", "__pycache__", "targets"})
    EXPECT_FALSE(artifacts::is_artifact_dir(no)) << no;
  // Dependency folders are a narrower group: `target` and `build` are artifacts but not
  // dependencies.
  for (const char* dep : {"node_modules", "venv", ".venv", "Pods"}) EXPECT_TRUE(artifacts::is_dependency_dir(dep)) << dep;
  for (const char* no : {"target", "build", "pods", "Node_modules"}) EXPECT_FALSE(artifacts::is_dependency_dir(no)) << no;
}

class IgnoredSubset : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before git is created, so that the settings of the machine running the tests do not
    // leak in.
    g_.isolate_process_env();
    auto git = git::Git::create(std::chrono::seconds(60), 1);
    ASSERT_TRUE(git.ok());
    git_.emplace(std::move(git.value()));
  }
  TempDir t_;
  // Built from `t_`, so it must be declared after it.
  GitFixture g_{t_};
  std::optional<git::Git> git_;
};

TEST_F(IgnoredSubset, OnlyWhatGitIgnoresBelowTheFolder) {
  const auto repo = g_.repo_with_commit("repo");
  g_.commit(repo, "build/tracked.txt", "t\n");
  // build/ is tracked: git does not call it ignored, whatever the patterns say.
  g_.gitignore(repo, {"node_modules/", "target/", "-rf/", "--stdin/", "dist/", "build/"});
  t_.mkdir("repo/node_modules/x");
  t_.mkdir("repo/app/target");
  // This name and the next look like command-line options; they must reach git as paths.
  t_.mkdir("repo/-rf");
  t_.mkdir("repo/--stdin");
  t_.mkdir("repo/coverage");  // merely untracked
  // Shares the text prefix "repo" with the repository but is not below it, so a plain prefix
  // comparison would wrongly let it in.
  t_.mkdir("repo-other/dist");
  const std::vector<std::string> asked = {
      repo + "/node_modules", repo + "/build",    repo + "/app/target", repo + "/coverage",
      repo + "/-rf",          repo + "/--stdin",  t_ / "repo-other/dist", "/elsewhere/node_modules",
  };
  // The answer keeps the order in which the paths were asked.
  EXPECT_EQ(artifacts::ignored_subset(*git_, repo, asked),
            (std::vector<std::string>{repo + "/node_modules", repo + "/app/target", repo + "/-rf",
                                      repo + "/--stdin"}));
}

TEST_F(IgnoredSubset, ArtifactsInsideIgnoredContentAreNotBuildOutput) {
  // An installed tool tree that the repository ignores as a whole: its
  // `venv` and `build` folders are part of what was installed.
  const auto repo = g_.repo_with_commit("repo");
  // `/versions/` is ignored as a whole but is no artifact name, so the `venv` and `build` below it
  // drop out. `node_modules/dist` drops out because `node_modules` already covers it. `web` itself
  // is not ignored, so `web/dist` stays.
  g_.gitignore(repo, {"/versions/", "node_modules/", "dist/"});
  t_.mkdir("repo/versions/3.11/lib/python3.11/venv");
  t_.mkdir("repo/versions/3.11/lib/pip/build");
  t_.mkdir("repo/node_modules/dist");
  t_.mkdir("repo/web/dist");
  const std::vector<std::string> asked = {repo + "/versions/3.11/lib/python3.11/venv", repo + "/versions/3.11/lib/pip/build",
                                          repo + "/node_modules", repo + "/node_modules/dist", repo + "/web/dist"};
  const auto before = git_->calls();
  EXPECT_EQ(artifacts::ignored_artifacts(*git_, repo, asked),
            (std::vector<std::string>{repo + "/node_modules", repo + "/web/dist"}));
  // All five paths, and whatever is needed about their parents, are settled in a single git call.
  EXPECT_EQ(git_->calls(), before + 1);
  // The plain check still answers for each path alone.
  EXPECT_EQ(artifacts::ignored_subset(*git_, repo, asked).size(), asked.size());
}

TEST_F(IgnoredSubset, NothingAskedNothingRun) {
  const auto repo = g_.repo_with_commit("repo");
  const auto before = git_->calls();
  EXPECT_TRUE(artifacts::ignored_subset(*git_, repo, {}).empty());
  EXPECT_EQ(git_->calls(), before);
  // Only outside paths: git still runs, with empty input, and nothing comes back.
  EXPECT_TRUE(artifacts::ignored_subset(*git_, repo, {"/elsewhere/node_modules"}).empty());
  EXPECT_EQ(git_->calls(), before + 1);
}

TEST_F(IgnoredSubset, FailingGitIgnoresNothing) {
  // The folder has an artifact name but no repository around it: the failure of git must read as
  // "not ignored", so that nothing is offered for cleaning.
  const std::string plain = t_.mkdir("not-a-repo/node_modules");
  EXPECT_TRUE(artifacts::ignored_subset(*git_, t_ / "not-a-repo", {plain}).empty());
}

}  // namespace
}  // namespace sorvane
