/*
 * Checks against real git repositories that a cleanup candidate is still what an earlier scan took
 * it for. A target that no longer fits the record comes back as an error, while a worktree that
 * fits but can't be confirmed as removable comes back as a value with status Review, in some cases
 * with a message. The fixture builds repositories in a temporary folder and passes the git client
 * through a shared context. Tests swap the GitHub client in that context for lambdas, so no
 * network is needed.
 */
#include "sorvane/clean/repo_recheck.h"

#include <chrono>
#include <ctime>
#include <memory>

#include <gtest/gtest.h>

#include "fixture.h"
#include "fixture_git.h"
#include "sorvane/git.h"

namespace sorvane::clean::recheck {
namespace {

using sorvane::testing::GitFixture;
using sorvane::testing::kOldDate;
using sorvane::testing::TempDir;

template <class T>
std::string refusal(const Result<T, std::string>& r) {
  return r ? std::string("pass") : r.error();
}

class RepoRecheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
    fx_ = std::make_unique<GitFixture>(t_);
    fx_->isolate_process_env();
    auto g = git::Git::create(std::chrono::seconds(60), std::size_t{2});
    // A fatal failure in SetUp keeps the test body from running, so tests can use ctx_.git without
    // a null check.
    ASSERT_TRUE(g);
    git_ = std::make_unique<git::Git>(std::move(*g));
    // ctx_ borrows this pointer. It is declared after git_ and so destroyed before it.
    ctx_.git = git_.get();
    ctx_.home = t_ / "home";
    ctx_.now_secs = std::time(nullptr);
  }
  TempDir t_;
  std::unique_ptr<GitFixture> fx_;
  std::unique_ptr<git::Git> git_;
  RecheckContext ctx_;
};

TEST_F(RepoRecheck, StillIgnoredSeesNewlyTrackedFilesAndTakesNamesLiterally) {
  const auto repo = fx_->repo_with_commit("p");
  fx_->gitignore(repo, {"node_modules/"});
  fx_->commit(repo, "README", "x");
  t_.write("p/node_modules/a/index.js", "1");
  EXPECT_EQ(refusal(still_ignored(ctx_, repo, repo + "/node_modules")), "pass");

  // A file force-added since the scan. git check-ignore already stops
  // reporting a folder that holds tracked files; either refusal keeps it.
  fx_->git(repo, {"add", "-f", "node_modules/a/index.js"});
  const auto tracked = refusal(still_ignored(ctx_, repo, repo + "/node_modules"));
  EXPECT_TRUE(tracked == "it contains files tracked by git" || tracked == "git no longer ignores it") << tracked;

  t_.mkdir("p/src");
  EXPECT_EQ(refusal(still_ignored(ctx_, repo, repo + "/src")), "git no longer ignores it");
  // A copy, so the shared context keeps its git client. Without one the answer is a refusal, not a
  // guess from the files on disk.
  RecheckContext no_git = ctx_;
  no_git.git = nullptr;
  EXPECT_EQ(refusal(still_ignored(no_git, repo, repo + "/node_modules")),
            "git could not be run, so it can't be re-checked");
}

TEST(NoRepoBetween, FindsANestedRepositoryAboveTheTarget) {
  TempDir t;
  const auto p = t.mkdir("p");
  t.mkdir("p/sub/node_modules/.git");  // the target's own .git is the walk's business
  EXPECT_EQ(refusal(no_repo_between(p, p + "/sub/node_modules")), "pass");
  // This .git sits between p and the target, so the nested repository now owns the target. A .git
  // file counts as much as a folder, and the message names the folder that holds it.
  t.write("p/sub/.git", "gitdir: elsewhere");
  EXPECT_EQ(refusal(no_repo_between(p, p + "/sub/node_modules")),
            "it now belongs to a nested repository (" + p + "/sub)");
}

TEST_F(RepoRecheck, WorktreeIsStillTheSameLinkedWorktree) {
  const auto repo = fx_->repo_with_commit("repo");
  const auto wt = fx_->add_worktree(repo, "wt", "feature");
  const auto gitdir = fx_->gitdir_of(wt);
  fx_->stamp_gitdir(gitdir, kOldDate);

  auto now = worktree(ctx_, wt, gitdir, false);
  ASSERT_TRUE(now) << now.error();
  EXPECT_EQ(now->status, Status::Removable) << now->reason;
  ASSERT_TRUE(now->main_repo);
  EXPECT_EQ(*now->main_repo, repo);
  EXPECT_FALSE(now->message);

  const auto other = fx_->repo_with_commit("other");
  const auto other_wt = fx_->add_worktree(other, "other-wt", "x");
  // wt itself is intact; the mismatch is between the gitdir its .git file names and the recorded
  // one passed in.
  EXPECT_EQ(refusal(worktree(ctx_, wt, fx_->gitdir_of(other_wt), false)),
            "it now points at a different git repository");

  // The .git file exists but can't be read as a pointer, which gets the same message as a missing
  // one. The recorded gitdir is never compared in this case.
  t_.write("wt2/.git", "not a pointer");
  EXPECT_EQ(refusal(worktree(ctx_, t_ / "wt2", gitdir, false)), "its .git file is gone or changed");
  EXPECT_EQ(refusal(worktree(ctx_, t_ / "gone", gitdir, false)), "worktree folder no longer exists");

  // Done last because it destroys the metadata the checks above rely on. The folder stays, so this
  // is reported as an orphan, not as a missing worktree.
  fx_->delete_gitdir(wt);
  EXPECT_EQ(refusal(worktree(ctx_, wt, gitdir, false)), "its git metadata is gone (orphan)");
}

TEST_F(RepoRecheck, SquashMergeIsVerifiedAgainThroughGitHub) {
  const auto repo = fx_->repo_with_commit("repo");
  const auto wt = fx_->add_worktree(repo, "wt", "feature");
  fx_->commit(wt, "f.txt", "work", kOldDate + 100);
  fx_->squash_merge(repo, "feature", kOldDate + 200);
  const auto gitdir = fx_->gitdir_of(wt);
  fx_->stamp_gitdir(gitdir, kOldDate);

  // The last argument asks for the squash merge to be verified again. ctx_ has no GitHub client
  // yet, so the call still succeeds but the verdict stays at Review and the message says what is
  // missing.
  auto without = worktree(ctx_, wt, gitdir, true);
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(without->status, Status::Review);
  EXPECT_EQ(without->message,
            "gh is not available to re-verify the squash merge (install gh and sign in, or drop --no-gh / "
            "--offline)");

  std::string asked_branch;
  GhClient merged = [&](const git::Git&, const std::string&, const std::string& branch) {
    asked_branch = branch;
    return GhVerdict{GhVerdict::Kind::SquashMerged, 7, "https://example.invalid/pr/7", ""};
  };
  // Only the address is stored, so the client has to be a named variable that outlives the call to
  // worktree().
  ctx_.gh = &merged;
  auto with = worktree(ctx_, wt, gitdir, true);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->status, Status::Removable);
  EXPECT_EQ(with->reason, "clean, squash-merged in PR #7");
  // The branch name comes from git, not from the folder, which is called wt.
  EXPECT_EQ(asked_branch, "feature");

  GhClient offline = [](const git::Git&, const std::string&, const std::string&) {
    return GhVerdict{GhVerdict::Kind::Unavailable, 0, "", "gh could not reach github.com (signed in? online?)"};
  };
  // An unreachable service lowers the verdict to Review and puts its own explanation into the
  // message; it does not turn the call into an error.
  ctx_.gh = &offline;
  auto off = worktree(ctx_, wt, gitdir, true);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->status, Status::Review);
  EXPECT_EQ(off->message, "could not re-verify the squash merge: gh could not reach github.com (signed in? online?)");

  // Without verification the verdict stays the classifier's.
  auto plain = worktree(ctx_, wt, gitdir, false);
  // ctx_.gh still points at the offline client, so the absent message shows that its answer plays
  // no part when verification is off.
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, Status::Review);
  EXPECT_FALSE(plain->message);
}

}  // namespace
}  // namespace sorvane::clean::recheck
