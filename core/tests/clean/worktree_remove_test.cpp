/*
 * Drives the removal of git worktrees: first the two pure helpers that word the Trash note and
 * read ignored entries out of git status text, then whole removals against a real repository in a
 * temporary folder. The fixture builds a merged worktree holding an ignored .env and node_modules,
 * and tests reach the removal by two routes. one() runs a plan through the executor with its
 * re-check, while remove_now() calls the removal directly, so a change made beforehand meets git
 * itself. Both routes share one trash folder and one worktree.
 */
#include "sorvane/clean/worktree_remove.h"

#include <sys/stat.h>

#include <memory>

#include <gtest/gtest.h>

#include "fixture.h"
#include "fixture_git.h"
#include "sorvane/clean/executor.h"
#include "sorvane/clean/trash.h"
#include "sorvane/git.h"

namespace sorvane::clean {
namespace {

using sorvane::testing::entry_exists;
using sorvane::testing::GitFixture;
using sorvane::testing::kOldDate;
using sorvane::testing::TempDir;

TEST(MovedNote, CountsAndShortens) {
  EXPECT_EQ(worktree_remove::moved_note({}, "/w/t"), "");
  EXPECT_EQ(worktree_remove::moved_note({"/w/t/.env"}, "/w/t"),
            "; 1 ignored entry was already moved to the Trash (.env)");
  // At most five names are shown: with seven entries the list ends after f5 and an ellipsis stands
  // for f6 and f7, while the count still says 7.
  std::vector<std::string> seven;
  for (int i = 1; i <= 7; ++i) seven.push_back("/w/t/f" + std::to_string(i));
  EXPECT_EQ(worktree_remove::moved_note(seven, "/w/t"),
            "; 7 ignored entries were already moved to the Trash (f1, f2, f3, f4, f5, \u2026)");
}

// A record counts only when its two status letters are !!, so the untracked new and the modified x
// are passed over. The path is joined to the worktree without the trailing slash git puts on
// folders: node_modules/ becomes /w/t/node_modules.
TEST(IgnoredEntries, TakesOnlyIgnoredRecords) {
  using namespace std::string_literals;
  using Paths = std::vector<std::string>;
  EXPECT_EQ(worktree_remove::ignored_entries("?? new\0!! .env\0!! node_modules/\0 M x\0"s, "/w/t"),
            (Paths{"/w/t/.env", "/w/t/node_modules"}));
  // The original path of a rename is no record of its own, whatever its name.
  EXPECT_EQ(worktree_remove::ignored_entries("R  moved.txt\0!! keep.txt\0!! .env\0"s, "/w/t"), Paths{"/w/t/.env"});
  // Output git would not write is no list to move files by.
  EXPECT_EQ(worktree_remove::ignored_entries("!! .env\0!! \0"s, "/w/t"), std::nullopt);
  EXPECT_EQ(worktree_remove::ignored_entries("!! ../outside\0"s, "/w/t"), std::nullopt);
}

class WorktreeRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
    fx_ = std::make_unique<GitFixture>(t_);
    fx_->isolate_process_env();
    repo_ = fx_->repo_with_commit("home/repo");
    fx_->gitignore(repo_, {".env", "node_modules/"});
    fx_->commit(repo_, "README", "merged work");
    wt_ = fx_->add_worktree(repo_, "home/wt", "feature");
    gitdir_ = fx_->gitdir_of(wt_);
    fx_->stamp_gitdir(gitdir_, kOldDate);
    t_.write_sized("home/wt/node_modules/pkg/index.js", 40000);
    t_.write_sized("home/wt/.env", 5000);
  }
  // The path, the command and the guard are filled from the same three fields, so the guard
  // describes the worktree as SetUp left it.
  Plan plan(bool permanent = false) const {
    PlanItem item;
    item.id = "wt";
    item.category = Category::Worktrees;
    item.kind = "worktree";
    item.path = wt_;
    item.action = ActionKind::WorktreeRemove;
    item.command = worktree_remove_argv(repo_, wt_);
    item.guard.value = Guard::Worktree{std::nullopt, repo_, gitdir_};
    Plan p;
    p.permanent = permanent;
    p.items.push_back(item);
    return p;
  }
  // Takes the full route through execute. The check is EXPECT because ASSERT cannot be used in a
  // function that returns a value; an error or an empty list gives a default ItemResult instead of
  // a bad access.
  ItemResult one(bool permanent = false) {
    auto r = ex_.execute(plan(permanent), {});
    EXPECT_TRUE(r);
    return r && !r->empty() ? (*r)[0] : ItemResult{};
  }
  // The removal itself, as if the change came right after the re-check.
  RemoveOutcome remove_now() {
    auto g = git::Git::create(std::chrono::seconds(60), std::size_t{2});
    EXPECT_TRUE(g);
    // The tests below see an ItemResult where git refused, and a plain string where the worktree
    // was kept for a nested checkout.
    return ex_.remove_worktree(g ? &*g : nullptr, repo_, wt_, false);
  }
  // Declared first, so it is built before and destroyed after the trash, the executor and the git
  // fixture, which work inside its folder.
  TempDir t_;
  DirTrash trash_{t_ / "trash"};
  Executor ex_{trash_, t_ / "home", nullptr};
  std::unique_ptr<GitFixture> fx_;
  std::string repo_, wt_, gitdir_;
};

TEST_F(WorktreeRemoval, CleanMergedWorktreeRescuesDotEnvAndKeepsTheBranch) {
  // Both sizes are taken before the run, since the paths are gone afterwards. The rescued .env is
  // not freed space, so the expected figure is all minus env_bytes.
  const std::uint64_t env_bytes = sorvane::testing::du_bytes(wt_ + "/.env");
  const std::uint64_t all = sorvane::testing::du_bytes(wt_);
  const auto r = one();
  EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
  EXPECT_EQ(r.message,
            "removed with `git worktree remove` and pruned; the branch is kept; 1 ignored entry was moved to the "
            "Trash (.env)");
  EXPECT_EQ(r.destination, "git worktree remove");
  ASSERT_EQ(r.trashed.size(), 1u);
  EXPECT_EQ(r.trashed[0].original, wt_ + "/.env");
  EXPECT_EQ(r.trashed[0].location, t_ / "trash/.env");
  EXPECT_TRUE(entry_exists(t_ / "trash/.env"));
  EXPECT_FALSE(entry_exists(wt_));
  EXPECT_FALSE(entry_exists(gitdir_)) << "pruned";
  EXPECT_EQ(fx_->git(repo_, {"branch", "--list", "feature"}).empty(), false) << "the branch is kept";
  // Measured by the checked walk; du counts the same allocated blocks.
  EXPECT_NEAR(static_cast<double>(r.freed_bytes), static_cast<double>(all - env_bytes), 8192.0);
}

TEST_F(WorktreeRemoval, NewUntrackedFileMakesGitRefuseAndRescuedEntriesStayListed) {
  t_.write("home/wt/notes.txt", "new work");
  // The re-check stops this run before anything is moved, so .env is still in place for the direct
  // removal below.
  EXPECT_EQ(one().message, "changed since scan: now REVIEW (1 untracked file)");
  auto out = remove_now();
  ASSERT_TRUE(std::holds_alternative<ItemResult>(out));
  const auto& r = std::get<ItemResult>(out);
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_EQ(r.message.rfind("git worktree remove failed: ", 0), 0u) << r.message;
  EXPECT_NE(r.message.find("; 1 ignored entry was already moved to the Trash (.env)"), std::string::npos) << r.message;
  ASSERT_EQ(r.trashed.size(), 1u);
  EXPECT_TRUE(entry_exists(t_ / "trash/.env"));
  EXPECT_TRUE(entry_exists(wt_ + "/notes.txt"));
}

// A staged rename whose old name begins with "!! " reaches `git status -z` as
// "R  moved.txt\0!! keep.txt\0": the tracked keep.txt is not ignored and
// stays where it is.
TEST_F(WorktreeRemoval, RenamedFileNamedLikeAnIgnoredRecordStays) {
  fx_->commit(wt_, "keep.txt", "tracked", kOldDate + 10);
  fx_->commit(wt_, "!! keep.txt", "tracked too", kOldDate + 20);
  fx_->git(wt_, {"mv", "!! keep.txt", "moved.txt"});
  const std::string status = fx_->git(wt_, {"status", "--porcelain=v1", "-z", "--ignored"});
  // The explicit length keeps the embedded NUL, where a plain C string would end: 12 characters of
  // record, the NUL, then 11 of original name make 24, so the closing NUL is left out of the
  // search.
  ASSERT_NE(status.find(std::string("R  moved.txt\0!! keep.txt\0", 24)), std::string::npos) << status;

  auto out = remove_now();
  ASSERT_TRUE(std::holds_alternative<ItemResult>(out));
  const auto& r = std::get<ItemResult>(out);
  EXPECT_EQ(r.outcome, Outcome::Failed) << "git refuses the staged rename: " << r.message;
  ASSERT_EQ(r.trashed.size(), 1u) << r.message;
  EXPECT_EQ(r.trashed[0].original, wt_ + "/.env");
  EXPECT_TRUE(entry_exists(wt_ + "/keep.txt"));
  EXPECT_FALSE(entry_exists(t_ / "trash/keep.txt"));
}

TEST_F(WorktreeRemoval, NestedCheckoutKeepsTheWorktree) {
  // The answer is a string and .env is still there afterwards: the nested checkout has to be found
  // before entries are moved.
  fx_->init("home/wt/vendor/lib");
  auto out = remove_now();
  ASSERT_TRUE(std::holds_alternative<std::string>(out));
  EXPECT_EQ(std::get<std::string>(out), "kept the worktree: it contains a git checkout (vendor/lib/.git inside)");
  EXPECT_TRUE(entry_exists(wt_ + "/.env"));
}

TEST_F(WorktreeRemoval, PermanentMovesNothing) {
  const auto r = one(true);
  EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
  EXPECT_EQ(r.message, "removed with `git worktree remove` and pruned; the branch is kept");
  EXPECT_TRUE(r.trashed.empty());
  EXPECT_FALSE(entry_exists(t_ / "trash"));
}

TEST_F(WorktreeRemoval, ChangedWorktreesAreSkipped) {
  fx_->commit(wt_, "new.txt", "unmerged", kOldDate + 10);
  // Committing touched the git dir again, so its times are set back; what still differs from SetUp
  // is the unmerged commit.
  fx_->stamp_gitdir(gitdir_, kOldDate);
  const auto r = one();
  EXPECT_EQ(r.outcome, Outcome::Skipped);
  EXPECT_EQ(r.message.rfind("changed since scan: now REVIEW", 0), 0u) << r.message;
  EXPECT_TRUE(entry_exists(wt_));
}

}  // namespace
}  // namespace sorvane::clean
