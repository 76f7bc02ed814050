/*
 * Tests how a worktree is examined before it is judged. read_pre_git takes branch, lock, main
 * repository and a time stamp from the files in the worktree's git folder, and analyze combines
 * this with answers from git commands. The early tests write those files by hand; the GitAnalysis
 * tests build real repositories and, in several cases, pass the resulting Analysis to classify for
 * a status and reason. Commit dates and file times both count as activity, so tests back-date the
 * files after their last git command.
 */
#include "sorvane/worktree/analyze.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "fixture_git.h"
#include "sorvane/worktree/classify.h"

namespace sorvane::worktree {
namespace {

using testing::GitFixture;
using testing::kDay;
using testing::kOldDate;
using testing::TempDir;

// The cast drops any fraction finer than the system clock can hold.
std::chrono::system_clock::time_point at(double secs) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(secs)));
}

TEST(PreGit, BranchFromHead) {
  TempDir t;
  struct Case {
    const char* head;
    const char* branch;
  };
  // "ref:" and surrounding blanks are removed, then "refs/heads/", or just "refs/" for other
  // references. An empty branch name stays empty. Content without "ref:", be it a commit id or
  // stray bytes, gives "(detached)".
  const Case cases[] = {
      {"ref: refs/heads/feature/x\n", "feature/x"},
      {"ref: refs/remotes/origin/main\n", "remotes/origin/main"},
      {"ref: refs/heads/\n", ""},
      {"ref:refs/heads/a", "a"},
      {"0123456789abcdef0123456789abcdef01234567\n", "(detached)"},
      {"ref: other\n", "other"},
      {"\xff\xfe", "(detached)"},
  };
  const std::string g = t.mkdir("r/.git/worktrees/w");
  for (const auto& c : cases) {
    t.write("r/.git/worktrees/w/HEAD", c.head);
    EXPECT_EQ(analyze::read_pre_git({t / "w", g}).branch, c.branch) << c.head;
  }
}

TEST(PreGit, CommonDirLockAndStamp) {
  TempDir t;
  const std::string g = t.mkdir("r/.git/worktrees/w");
  // A relative path counts from the git folder: two levels up from r/.git/worktrees/w is r/.git,
  // whose parent r is the main repository.
  t.write("r/.git/worktrees/w/commondir", "../..\n");
  t.write("r/.git/worktrees/w/HEAD", "ref: refs/heads/w\n");
  t.write("r/.git/worktrees/w/index", "");
  t.write("r/.git/worktrees/w/logs/HEAD", "");
  // Times are set after all the writes, since a later write would renew them. The stamp is the
  // latest of the three, here the 3000 of index.
  t.set_mtime("r/.git/worktrees/w/HEAD", 1000);
  t.set_mtime("r/.git/worktrees/w/index", 3000);
  t.set_mtime("r/.git/worktrees/w/logs/HEAD", 2000);
  auto pre = analyze::read_pre_git({t / "w", g});
  EXPECT_TRUE(pre.present);
  EXPECT_EQ(pre.common_dir, t / "r/.git");
  EXPECT_EQ(pre.main_repo, t / "r");
  EXPECT_EQ(pre.stamp, 3000.0);
  EXPECT_FALSE(pre.locked);

  // The last part of this path is not ".git", so the common folder itself stands for the main
  // repository and not its parent.
  t.write("r/.git/worktrees/w/commondir", "/srv/bare.git-not\n");
  t.write("r/.git/worktrees/w/locked", "why\n");
  pre = analyze::read_pre_git({t / "w", g});
  EXPECT_EQ(pre.common_dir, "/srv/bare.git-not");
  EXPECT_EQ(pre.main_repo, "/srv/bare.git-not");
  EXPECT_TRUE(pre.locked);

  // The byte E9 is not valid UTF-8 here. Replacing it, as one might for display, would yield a
  // path that names another folder.
  t.write("r/.git/worktrees/w/commondir", "/srv/caf\xE9");  // a Latin-1 name stays whole
  EXPECT_EQ(analyze::read_pre_git({t / "w", g}).main_repo, "/srv/caf\xE9");

  // A missing git folder leaves the branch empty and the stamp at 0, which idle() treats as
  // unknown activity.
  const auto gone = analyze::read_pre_git({t / "w", t / "nope"});
  EXPECT_FALSE(gone.present);
  EXPECT_FALSE(gone.branch);
  EXPECT_EQ(gone.stamp, 0.0);
  EXPECT_EQ(analyze::git_stamp_secs(t / "nope"), 0.0);
}

TEST(Idle, WholeDaysRoundedDown) {
  const double now = 1'700'000'000.0;
  EXPECT_EQ(analyze::idle(at(now), now - 1.5 * 86400)->first, 1);
  EXPECT_EQ(analyze::idle(at(now), now - 1.5 * 86400)->second, now - 1.5 * 86400);
  // Rounding goes down, not towards zero: 10 seconds in the future gives -1, so it cannot be
  // mistaken for 0 days idle.
  EXPECT_EQ(analyze::idle(at(now), now + 10)->first, -1);
  EXPECT_EQ(analyze::idle(at(now), now - 30 * 86400)->first, 30);
  // Zero and negative times mean that no activity is known, so there is no result at all, not a
  // huge number of days.
  EXPECT_FALSE(analyze::idle(at(now), 0));
  EXPECT_FALSE(analyze::idle(at(now), -5));
}

class GitAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first so that the Git object and the repositories are made in the isolated
    // environment.
    g_.isolate_process_env();
    auto git = git::Git::create(std::chrono::seconds(60), 2);
    ASSERT_TRUE(git.ok());
    git_.emplace(std::move(git.value()));
  }
  // The caller owns the cache. Passing the same one for several worktrees lets them share what was
  // learned about their repository.
  Analysis run(const std::string& wt, RepoCache& cache) {
    const Candidate c{wt, g_.gitdir_of(wt)};
    return analyze::analyze(*git_, cache, c, analyze::read_pre_git(c), std::chrono::system_clock::now());
  }
  // A fresh cache for each call, so nothing learned in an earlier run can affect this one.
  Analysis run(const std::string& wt) {
    RepoCache cache;
    return run(wt, cache);
  }
  // Back-dates the worktree's gitdir files so that only commits speak for it.
  void age(const std::string& wt) { g_.stamp_gitdir(g_.gitdir_of(wt), kOldDate); }

  TempDir t_;
  // Built from t_, so t_ must be declared before it; members are also destroyed in reverse order,
  // which keeps the folder until the fixture is gone.
  GitFixture g_{t_};
  std::optional<git::Git> git_;
};

TEST_F(GitAnalysis, VerdictPerGitState) {
  struct Row {
    const char* name;
    std::function<std::string()> build;  // returns the worktree folder
    Status status;
    std::string reason;
  };
  const Row rows[] = {
      {"merged into the default branch",
       [&] {
         // feat gets no commit of its own, so origin/main already contains it. Setting the remote
         // head makes the reason name origin/main and not the local main.
         const auto repo = g_.repo_with_commit("merged/repo");
         g_.add_remote(repo, "merged/remote.git");
         g_.push(repo, "main");
         g_.set_remote_head(repo, "main");
         return g_.add_worktree(repo, "merged/wt", "feat");
       },
       Status::Removable, "clean, merged into origin/main"},
      {"fully pushed",
       [&] {
         // The commit on feat keeps it from counting as merged into main, so the push alone makes
         // it removable.
         const auto repo = g_.repo_with_commit("pushed/repo");
         g_.add_remote(repo, "pushed/remote.git");
         const auto wt = g_.add_worktree(repo, "pushed/wt", "feat");
         g_.commit(wt, "f", "1\n");
         g_.push(wt, "feat");
         return wt;
       },
       Status::Removable, "clean, fully pushed"},
      {"unpushed commits",
       [&] {
         // Pushing main first keeps the initial commit out of the count, which leaves the commits
         // for f and g.
         const auto repo = g_.repo_with_commit("unpushed/repo");
         g_.add_remote(repo, "unpushed/remote.git");
         g_.push(repo, "main");
         const auto wt = g_.add_worktree(repo, "unpushed/wt", "feat");
         g_.commit(wt, "f", "1\n");
         g_.commit(wt, "g", "2\n");
         return wt;
       },
       Status::Review, "2 unpushed commits, not merged"},
      {"squash-merged but never pushed",
       [&] {
         // A squash merge puts the same content on main as a new commit. The commit on feat is not
         // an ancestor of main, so the branch still counts as unmerged with 1 unpushed commit.
         const auto repo = g_.repo_with_commit("squash/repo");
         g_.add_remote(repo, "squash/remote.git");
         g_.push(repo, "main");
         const auto wt = g_.add_worktree(repo, "squash/wt", "feat");
         g_.commit(wt, "f", "1\n");
         g_.squash_merge(repo, "feat");
         return wt;
       },
       Status::Review, "1 unpushed commit, not merged"},
      {"no remote and not merged",
       [&] {
         const auto repo = g_.repo_with_commit("local/repo");
         const auto wt = g_.add_worktree(repo, "local/wt", "feat");
         g_.commit(wt, "f", "1\n");
         return wt;
       },
       Status::Review, "no remote and not merged"},
      {"uncommitted and untracked",
       [&] {
         // README is tracked, so editing it is the one change; new1 and new2 are the untracked
         // files. feat has no commits of its own, so local edits win over being merged.
         const auto repo = g_.repo_with_commit("dirty/repo");
         const auto wt = g_.add_worktree(repo, "dirty/wt", "feat");
         g_.write(wt, "README", "edited\n");
         g_.write(wt, "new1", "u\n");
         g_.write(wt, "new2", "u\n");
         return wt;
       },
       Status::Review, "1 uncommitted change, 2 untracked files"},
      {"locked",
       [&] {
         const auto repo = g_.repo_with_commit("locked/repo");
         const auto wt = g_.add_worktree(repo, "locked/wt", "feat");
         g_.lock_worktree(repo, wt);
         return wt;
       },
       Status::Review, "locked worktree"},
      {"unreadable status",
       [&] {
         const auto repo = g_.repo_with_commit("broken/repo");
         const auto wt = g_.add_worktree(repo, "broken/wt", "feat");
         // TempDir's write takes a path relative to its folder, so the folder and the slash after
         // it are cut off. An index that git cannot parse makes the status command fail.
         t_.write(g_.gitdir_of(wt).substr(t_.path().size() + 1) + "/index", "not an index");
         return wt;
       },
       Status::Review, "could not read git status"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string wt = row.build();
    // Must follow build(), because the git commands in it touch the files whose times make up the
    // stamp.
    age(wt);
    const Analysis a = run(wt);
    ASSERT_TRUE(a.idle_days);
    // Far above the threshold of 30 used below, so no row can come out as Active.
    EXPECT_GT(*a.idle_days, 1000);
    EXPECT_EQ(a.branch, "feat");
    const auto [status, reason] = classify::classify(a, 30);
    EXPECT_EQ(to_text(status), to_text(row.status));
    EXPECT_EQ(reason, row.reason);
  }
}

TEST_F(GitAnalysis, RecentCommitOrStampKeepsActive) {
  const auto repo = g_.repo_with_commit("repo");
  const auto wt = g_.add_worktree(repo, "wt", "feat");
  age(wt);
  g_.commit(wt, "f", "1\n", 0);  // committed now
  // Done again because the commit has just renewed the files. What remains recent is the commit
  // itself.
  age(wt);
  Analysis a = run(wt);
  EXPECT_EQ(a.idle_days, 0);
  EXPECT_EQ(classify::classify(a, 30).first, Status::Active);

  // Old commits but a fresh gitdir stamp: the stamp wins.
  const auto wt2 = g_.add_worktree(repo, "wt2", "feat2", "main");
  g_.stamp_gitdir(g_.gitdir_of(wt2), std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  a = run(wt2);
  EXPECT_EQ(a.idle_days, 0);
}

TEST_F(GitAnalysis, ActivityTakesTheLaterOfCommitAndStamp) {
  const auto repo = g_.repo_with_commit("repo", kOldDate + 10 * kDay);
  // The commit is 10 days past kOldDate, so it beats a stamp at kOldDate and loses to one at 20.5
  // days, whose fraction is kept.
  EXPECT_EQ(analyze::activity_secs(*git_, repo, kOldDate), double(kOldDate + 10 * kDay));
  EXPECT_EQ(analyze::activity_secs(*git_, repo, kOldDate + 20.5 * kDay), kOldDate + 20.5 * kDay);
  // Without a commit there is no date to compare, so the stamp is returned as it is.
  const auto empty = g_.init("empty");
  EXPECT_EQ(analyze::activity_secs(*git_, empty, 42.5), 42.5);
}

TEST_F(GitAnalysis, DefaultBranchFallbacks) {
  const auto master = g_.repo_with_commit("master", kOldDate, "master");
  EXPECT_EQ(analyze::default_branch(*git_, master), "master");

  const auto remote_only = g_.repo_with_commit("remote-only", kOldDate, "trunk");
  g_.add_remote(remote_only, "remote-only.git");
  // Pushes trunk under the name main. This creates origin/main while no local main or master
  // exists.
  g_.git(remote_only, {"push", "-q", "origin", "trunk:main"});
  EXPECT_EQ(analyze::default_branch(*git_, remote_only), "origin/main");

  const auto none = g_.repo_with_commit("none", kOldDate, "trunk");
  EXPECT_EQ(analyze::default_branch(*git_, none), std::nullopt);
  const auto wt = g_.add_worktree(none, "none-wt", "feat");
  age(wt);
  const Analysis a = run(wt);
  EXPECT_FALSE(a.merged_into);
  EXPECT_FALSE(a.has_remote);
  // An empty count means that nothing was counted; 0 would say that every commit has been pushed.
  EXPECT_FALSE(a.unpushed);
}

TEST_F(GitAnalysis, RepositoryFactsAskedOncePerRepository) {
  const auto repo = g_.repo_with_commit("repo");
  const auto a = g_.add_worktree(repo, "a", "a");
  const auto b = g_.add_worktree(repo, "b", "b");
  // Shared by both runs. The second worktree saves 3 of the 6 calls because the answers about the
  // repository are already here.
  RepoCache cache;
  const auto before = git_->calls();
  run(a, cache);
  const auto first = git_->calls() - before;
  run(b, cache);
  const auto second = git_->calls() - before - first;
  // log, status, merge-base; no rev-list without a remote.
  EXPECT_EQ(second, 3u);
  // plus symbolic-ref, rev-parse main and remote for the first worktree.
  EXPECT_EQ(first, 6u);
}

TEST_F(GitAnalysis, DashedDefaultBranchIsNeverAnOperand) {
  const auto repo = g_.repo_with_commit("repo");
  // git accepts this name for a reference, but as a command argument "-x/main" would be read as an
  // option.
  g_.git(repo, {"update-ref", "refs/remotes/-x/main", "HEAD"});
  g_.git(repo, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/-x/main"});
  EXPECT_EQ(analyze::default_branch(*git_, repo), "-x/main");
  const auto wt = g_.add_worktree(repo, "wt", "feat");
  age(wt);
  // Taken after the direct default_branch call. run() starts with an empty cache, so symbolic-ref
  // is asked again and belongs to the 4 calls.
  const auto before = git_->calls();
  const Analysis a = run(wt);
  // log, status, symbolic-ref, remote: no merge-base with "-x/main".
  EXPECT_EQ(git_->calls() - before, 4u);
  // feat starts at the commit the reference points to, but since that name is not passed to git,
  // the merge stays unproven and the verdict is the cautious one.
  EXPECT_FALSE(a.merged_into);
  EXPECT_EQ(classify::classify(a, 30).second, "no remote and not merged");
}

}  // namespace
}  // namespace sorvane::worktree
