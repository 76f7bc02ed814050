/*
 * Checks how a repository's idle time becomes a verdict and how uncommitted changes feed into that
 * time. The pure classification is tested with a table, and the rest with real repositories whose
 * file times are set by hand. Change detection reports the newest time among the changed paths, 0
 * for a clean tree and nothing when git cannot answer, and the status check combines it with the
 * other git activity. Writing, deleting or moving a file also touches its folder, so the tests set
 * folder times after such steps.
 */
#include "sorvane/projects/repo_status.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include <unistd.h>

#include "project_fixture.h"

namespace sorvane::projects {
namespace {

using testing::kDay;
using testing::ProjectFixture;

TEST(RepoClassify, ThresholdsAndReasons) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::optional<std::int64_t> idle;
    std::uint64_t threshold;
    Verdict want;
  };
  // The threshold is inclusive: 30 idle days reach 30, but 29 do not. A negative idle time must
  // not wrap to a huge unsigned number, so -5 stays active even at 0. A threshold above the signed
  // range acts as the largest signed value, which is why kMax is removable and kMax - 1 is not.
  const Case cases[] = {
      {std::nullopt, 30, {Status::Review, "no git activity found for the project"}},
      {30, 30, {Status::Removable, "git-ignored; project idle 30 days"}},
      {29, 30, {Status::Active, ""}},
      {1, 0, {Status::Removable, "git-ignored; project idle 1 day"}},
      {1, 1, {Status::Removable, "git-ignored; project idle 1 day"}},
      {0, 0, {Status::Removable, "git-ignored; project idle 0 days"}},
      {-5, 0, {Status::Active, ""}},
      {kMax - 1, std::numeric_limits<std::uint64_t>::max(), {Status::Active, ""}},
      {kMax, std::numeric_limits<std::uint64_t>::max(),
       {Status::Removable, "git-ignored; project idle 9223372036854775807 days"}},
  };
  // The -999 only labels the case without an idle time in a failure message.
  for (const auto& c : cases) EXPECT_EQ(classify(c.idle, c.threshold), c.want) << c.idle.value_or(-999);
}

TEST(MtimeNofollow, LinkItselfAndFailures) {
  testing::TempDir t;
  t.write("f");
  t.set_mtime("f", 5000);
  t.symlink("f", "link");
  t.set_mtime("link", 7000);
  EXPECT_EQ(mtime_nofollow(t / "f"), 5000.0);
  // The link's own time is returned, not the 5000 of the file it points to. A missing path gives 0
  // instead of an error.
  EXPECT_EQ(mtime_nofollow(t / "link"), 7000.0);
  EXPECT_EQ(mtime_nofollow(t / "missing"), 0.0);
}

class ChangesTest : public ProjectFixture {};

TEST_F(ChangesTest, CleanTreeIsZeroAndNotARepoIsNothing) {
  const auto repo = idle_repo("repo", 100, {});
  // Zero means that git answered and found no changes, while an empty result means that it could
  // not be asked here.
  EXPECT_EQ(worktree_changes_secs(*git_, repo), 0.0);
  EXPECT_EQ(worktree_changes_secs(*git_, t_.mkdir("plain")), std::nullopt);
}

TEST_F(ChangesTest, ModifiedDeletedAndRenamedFiles) {
  const auto repo = idle_repo("repo", 100, {});
  g_->commit(repo, "src/a.txt", "a\n", days_ago(100));
  g_->commit(repo, "src/deep/b.txt", "b\n", days_ago(100));
  g_->commit(repo, "old/o.txt", "o\n", days_ago(100));
  g_->commit(repo, "old/keep.txt", "k\n", days_ago(100));
  // All folders start older than the times used below, so each step's 2000, 3000 and 4000 is the
  // newest in turn.
  for (const char* d : {"repo", "repo/src", "repo/src/deep", "repo/old"}) t_.set_mtime(d, 1000);

  t_.write("repo/src/a.txt", "changed\n");
  t_.set_mtime("repo/src/a.txt", 2000);
  EXPECT_EQ(worktree_changes_secs(*git_, repo), 2000.0);

  // A deleted file takes the time of its nearest folder that has one.
  ASSERT_EQ(::unlink((t_ / "repo/src/deep/b.txt").c_str()), 0);
  // Deleting the file gave its folder the present time, so the known value has to be set after the
  // deletion.
  t_.set_mtime("repo/src/deep", 3000);
  EXPECT_EQ(worktree_changes_secs(*git_, repo), 3000.0);

  // A staged rename: the new path counts, the original is never looked at.
  // Were it read as a deleted file, it would take the newer time of its
  // folder, which stays behind.
  g_->git(repo, {"mv", "old/o.txt", "new.txt"});
  t_.set_mtime("repo/new.txt", 4000);
  // Newer than the expected result, so reading the old path by mistake would return 9000 instead
  // of 4000.
  t_.set_mtime("repo/old", 9000);
  t_.set_mtime("repo", 1000);
  EXPECT_EQ(worktree_changes_secs(*git_, repo), 4000.0);
}

TEST_F(ChangesTest, UntrackedFolderSkipsDependencyFoldersAndCheckouts) {
  const auto repo = idle_repo("repo", 100, {});
  t_.write("repo/new/x.txt");
  t_.write("repo/new/node_modules/pkg/index.js");
  t_.write("repo/new/sub/.git/HEAD");
  t_.write("repo/new/sub/y.txt");
  t_.set_mtime("repo/new/x.txt", 2000);
  // Times of 9000 mark what must not be read. The dependency folder and the checkout count with
  // their own times only, so the newest of 2000, 2500, 2200 and 1500 is expected.
  t_.set_mtime("repo/new/node_modules/pkg/index.js", 9000);
  t_.set_mtime("repo/new/node_modules/pkg", 9000);
  t_.set_mtime("repo/new/node_modules", 2500);
  t_.set_mtime("repo/new/sub/y.txt", 9000);
  t_.set_mtime("repo/new/sub/.git/HEAD", 9000);
  t_.set_mtime("repo/new/sub/.git", 9000);
  t_.set_mtime("repo/new/sub", 2200);
  t_.set_mtime("repo/new", 1500);
  EXPECT_EQ(worktree_changes_secs(*git_, repo), 2500.0);
}

TEST_F(ChangesTest, HugeUntrackedFolderCountsAsJustChanged) {
  const auto repo = idle_repo("repo", 100, {});
  const std::string dir = t_.mkdir("repo/gen");
  // One entry more than the search reads. Past that limit the folder is taken as changed just now
  // instead of being measured.
  for (int i = 0; i < 20001; ++i) t_.write("repo/gen/f" + std::to_string(i));
  EXPECT_EQ(worktree_changes_secs(*git_, repo), DBL_MAX);
  EXPECT_EQ(repo_status(*git_, repo, now_tp_, 1).status, Status::Active);

  ASSERT_EQ(::unlink((dir + "/f0").c_str()), 0);  // exactly 20000 entries: read to the end
  // A real file time comes back this time, so it lies near the present and far below DBL_MAX.
  EXPECT_LT(*worktree_changes_secs(*git_, repo), static_cast<double>(now_ + kDay));
}

TEST_F(ChangesTest, RepoStatusVerdicts) {
  const auto repo = idle_repo("repo", 40, {});
  // The repository is 40 days and one hour old, so a threshold of 40 is met and one of 41 is not.
  EXPECT_EQ(repo_status(*git_, repo, now_tp_, 40), (Verdict{Status::Removable, "git-ignored; project idle 40 days"}));
  EXPECT_EQ(repo_status(*git_, repo, now_tp_, 41).status, Status::Active);

  // Fresh untracked work makes an old repository active again.
  t_.write("repo/notes.txt", "x");
  t_.set_mtime("repo/notes.txt", now_ - 2 * kDay);
  EXPECT_EQ(repo_status(*git_, repo, now_tp_, 30).status, Status::Active);
  // A change time in the future counts as now.
  t_.set_mtime("repo/notes.txt", now_ + 400 * kDay);
  // Without that limit the idle time would be about -400 days, which even a threshold of 0 leaves
  // active.
  EXPECT_EQ(repo_status(*git_, repo, now_tp_, 0), (Verdict{Status::Removable, "git-ignored; project idle 0 days"}));

  // A git failure leads to review with its own reason, so it cannot be mistaken for a clean, idle
  // repository.
  EXPECT_EQ(repo_status(*git_, t_.mkdir("plain"), now_tp_, 30),
            (Verdict{Status::Review, "could not read git status"}));
  // No commit and no stamp: nothing is known about its activity.
  const auto empty = g_->init("empty");
  t_.set_mtime("empty/.git/HEAD", 0);
  EXPECT_EQ(repo_status(*git_, empty, now_tp_, 30), (Verdict{Status::Review, "no git activity found for the project"}));
}

}  // namespace
}  // namespace sorvane::projects
