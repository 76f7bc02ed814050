/*
 * Feeds hand-made Analysis values to classify and compares status and reason, without running git.
 * Cases start from dormant() and change the few fields they are about. The order of precedence is
 * idle time, lock, unreadable status, local changes, merged, then pushed; several cases set fields
 * for two rules to show which one wins.
 */
#include "sorvane/worktree/classify.h"

#include <limits>

#include <gtest/gtest.h>

namespace sorvane::worktree {
namespace {

// A dormant, clean, locked-free worktree with nothing known about its commits.
Analysis dormant() {
  Analysis a;
  // Past the threshold of 30 used by the cases that keep this value, so they get beyond the idle
  // rule.
  a.idle_days = 40;
  a.last_activity = 1.0;
  a.status_ok = true;
  return a;
}

TEST(Classify, RulesInOrder) {
  struct Case {
    const char* name;
    Analysis a;
    std::uint64_t days;
    Status status;
    std::string reason;
    // True in exactly those rows where unmerged or unpushed commits are the sole obstacle, and
    // false for a lock, an unreadable status, local changes, Active and Removable.
    bool safety_only;
  };
  // Works on a new dormant() value each time, so no case can affect another.
  auto with = [](auto f) {
    Analysis a = dormant();
    f(a);
    return a;
  };
  // The threshold is inclusive: 29 days against 30 is Active, 30 is not. Unknown or future
  // activity stays Active even at threshold 0. The largest unsigned threshold is capped at the
  // largest signed value, which equals the idle days in that case. Being merged outranks 4
  // unpushed commits.
  const Case cases[] = {
      {"idle below threshold", with([](Analysis& a) { a.idle_days = 29; }), 30, Status::Active, "", false},
      {"idle exactly threshold", with([](Analysis& a) { a.idle_days = 30; }), 30, Status::Review,
       "no remote and not merged", true},
      {"unknown activity", with([](Analysis& a) { a.idle_days.reset(); a.locked = true; }), 0, Status::Active, "",
       false},
      {"future activity", with([](Analysis& a) { a.idle_days = -3; }), 0, Status::Active, "", false},
      {"huge threshold saturates", with([](Analysis& a) { a.idle_days = std::numeric_limits<std::int64_t>::max(); }),
       std::numeric_limits<std::uint64_t>::max(), Status::Review, "no remote and not merged", true},
      {"locked beats dirty and merged",
       with([](Analysis& a) { a.locked = true; a.changed = 2; a.merged_into = "main"; }), 30, Status::Review,
       "locked worktree", false},
      {"unreadable status", with([](Analysis& a) { a.status_ok = false; a.merged_into = "main"; }), 30,
       Status::Review, "could not read git status", false},
      {"one change two untracked", with([](Analysis& a) { a.changed = 1; a.untracked = 2; }), 30, Status::Review,
       "1 uncommitted change, 2 untracked files", false},
      {"changes only", with([](Analysis& a) { a.changed = 3; a.unpushed = 0; }), 30, Status::Review,
       "3 uncommitted changes", false},
      {"untracked only", with([](Analysis& a) { a.untracked = 1; a.merged_into = "main"; }), 30, Status::Review,
       "1 untracked file", false},
      {"merged", with([](Analysis& a) { a.merged_into = "origin/main"; a.unpushed = 4; a.has_remote = true; }), 30,
       Status::Removable, "clean, merged into origin/main", false},
      {"fully pushed", with([](Analysis& a) { a.unpushed = 0; a.has_remote = true; }), 30, Status::Removable,
       "clean, fully pushed", false},
      {"one unpushed", with([](Analysis& a) { a.unpushed = 1; a.has_remote = true; }), 30, Status::Review,
       "1 unpushed commit, not merged", true},
      {"four unpushed", with([](Analysis& a) { a.unpushed = 4; a.has_remote = true; }), 30, Status::Review,
       "4 unpushed commits, not merged", true},
      {"uncountable", with([](Analysis& a) { a.has_remote = true; }), 30, Status::Review,
       "could not count unpushed commits, not merged", true},
      {"no remote", dormant(), 30, Status::Review, "no remote and not merged", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [status, reason] = classify::classify(c.a, c.days);
    EXPECT_EQ(to_text(status), to_text(c.status));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(classify::commit_safety_only(c.a, c.days), c.safety_only);
  }
}

TEST(Classify, Plural) {
  EXPECT_EQ(classify::plural(0, "file", "files"), "0 files");
  EXPECT_EQ(classify::plural(1, "file", "files"), "1 file");
  // The largest unsigned 64-bit value must be printed in full, not wrapped to a negative number.
  EXPECT_EQ(classify::plural(18446744073709551615u, "file", "files"), "18446744073709551615 files");
}

}  // namespace
}  // namespace sorvane::worktree
