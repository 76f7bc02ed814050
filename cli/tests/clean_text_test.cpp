// The clean command's texts with colour off: exact bytes where the layout
// is the contract (columns, counts, held-back parts, summary wording).

#include <gtest/gtest.h>

#include "commands/clean.h"
#include "report/clean_text.h"

namespace sorvane::cli::report {
namespace {

using clean::ActionKind;
using clean::ItemResult;
using clean::Outcome;
using clean::Plan;
using clean::PlanItem;
using commands::clean::clean_timeout;
using commands::clean::confirms;
using commands::clean::selection_of;

// Shared by the tests below: without colour the expected strings hold no escape sequences, and
// paths under /home/u are expected as "~/...".
const term::Painter kPlain(false);
const term::PathShortener kShort(std::string("/home/u"));

// `path` and `paths` name the same single target; a test that needs several targets replaces
// `paths` afterwards.
PlanItem trash_item(std::string path, std::uint64_t size, Category c = Category::Artifacts) {
  PlanItem i;
  i.id = "artifact:" + path;
  i.category = c;
  i.kind = "artifact";
  i.path = path;
  i.paths = {path};
  i.size_bytes = size;
  i.action = ActionKind::Trash;
  return i;
}

// Leaves `paths` empty: such an item is shown by its command, not by its path.
PlanItem command_item(std::vector<std::string> argv, std::uint64_t size) {
  PlanItem i;
  i.id = "npm-cache";
  i.category = Category::PackageCaches;
  i.path = "/home/u/.npm/_cacache";
  i.command = std::move(argv);
  i.size_bytes = size;
  i.action = ActionKind::Command;
  return i;
}

Plan plan_of(std::vector<PlanItem> items) {
  Plan p;
  // The sum has to be taken before the items are moved into the plan on the next line, which
  // leaves the vector without them.
  for (const auto& i : items) p.planned_bytes += i.size_bytes;
  p.items = std::move(items);
  return p;
}

TEST(CleanText, EmptyDryRunShowsOnlyTheHeldBackParts) {
  Plan p;
  // Each pair is a count and a size in bytes. The parts print differently: the tier shows only its
  // size, review both, orphans only their count. `only` stays hidden because no patterns were
  // given, and nothing_to_do does not appear at all.
  p.excluded.tier = {2, 3'000'000};
  p.excluded.review = {1, 5'000};
  p.excluded.orphan = {2, 10};
  p.excluded.older_than = {1, 1};
  p.excluded.only = {4, 1};
  p.excluded.nothing_to_do = {9, 9};
  EXPECT_EQ(render_plan(p, {}, kPlain, kShort),
            "\n  Dry run. Nothing will be changed.\n"
            "  ✓ Nothing to clean with these options.\n"
            "  Held back: 3.0 MB costly to get back (add --tier regenerable_expensive) · 1 REVIEW item (5.0 KB) need "
            "review and are never cleaned · 2 ORPHANs never cleaned · 1 item newer than --older-than or of unknown "
            "age\n");

  PlanTextOptions o;
  // With the expensive tier already chosen, the advice to add --tier must go, while what is still
  // held back in that tier is shown. One pattern is enough to bring in the --only part.
  o.expensive = true;
  o.only_patterns = 1;
  p.excluded = {};
  p.excluded.tier = {1, 1000};
  p.excluded.only = {4, 1};
  p.excluded.deselected = {1234, 2000};
  EXPECT_EQ(render_plan(p, o, kPlain, kShort),
            "\n  Dry run. Nothing will be changed.\n"
            "  ✓ Nothing to clean with these options.\n"
            "  Held back: 1.0 KB costly to get back · 1,234 items (2.0 KB) not selected · 4 items not matched by "
            "--only\n");

  // With nothing held back the whole line disappears, heading included.
  p.excluded = {};
  EXPECT_EQ(render_plan(p, {}, kPlain, kShort),
            "\n  Dry run. Nothing will be changed.\n  ✓ Nothing to clean with these options.\n");
}

TEST(CleanText, PlanColumnsGroupsAndTotals) {
  PlanItem big = trash_item("/home/u/code/app/node_modules", 123'400'000);
  // An upper bound marks the row with "≤" and turns the total into "up to".
  big.size_is_upper_bound = true;
  PlanItem small = trash_item("/srv/x/target", 999);
  small.status = Status::Review;
  // A project together with the Review status produces the note under the row about the worktree
  // the folder lies in.
  small.project = "/home/u/wt/feature";
  PlanItem cmd = command_item({"npm", "cache", "clean", "--force"}, 5'000'000);
  cmd.tier = Tier::RegenerableExpensive;
  Plan p = plan_of({big, small, cmd});

  // Column widths are shared by all groups: "≤123 MB" and "move to Trash" also widen the npm row.
  // The total is 123,400,000 + 999 + 5,000,000 = 128,400,999 bytes, shown as "128 MB".
  EXPECT_EQ(render_plan(p, {}, kPlain, kShort),
            "\n  Dry run. Nothing will be changed.\n"
            "\n  ── Project build & dependency output  2 items · 123 MB\n"
            "    cheap   ≤123 MB  move to Trash  ~/code/app/node_modules\n"
            "    cheap     999 B  move to Trash  /srv/x/target\n"
            "                       └ inside a REVIEW worktree (~/wt/feature); only this ignored folder goes\n"
            "\n  ── Package caches  1 item · 5.0 MB\n"
            "    costly   5.0 MB  run            npm cache clean --force\n"
            "\n  Would reclaim up to 128 MB (3 items) · files go to the Trash\n"
            "\n  Run again with --yes to do it.\n");

  // When executing, the dry run heading and the hint to use --yes go away, and "Would" becomes
  // "Will". A plan of commands alone moves no files, so the total says nothing about the Trash,
  // and the columns shrink to the one row.
  PlanTextOptions executing;
  executing.executing = true;
  Plan commands = plan_of({cmd});
  EXPECT_EQ(render_plan(commands, executing, kPlain, kShort),
            "\n"
            "\n  ── Package caches  1 item · 5.0 MB\n"
            "    costly  5.0 MB  run  npm cache clean --force\n"
            "\n  Will reclaim 5.0 MB (1 item)\n");

  // Both the item's action and the plan's flag are set to describe permanent deletion; the closing
  // words must then change from the Trash to that.
  Plan permanent = plan_of({trash_item("/home/u/a", 1)});
  permanent.items[0].action = ActionKind::Delete;
  permanent.permanent = true;
  EXPECT_NE(render_plan(permanent, executing, kPlain, kShort).find("(1 item) · files are deleted permanently\n"),
            std::string::npos);
}

TEST(CleanText, WorktreeGroupNoteAndStripTitle) {
  PlanItem wt;
  wt.category = Category::Worktrees;
  wt.path = "/home/u/wt/old";
  wt.action = ActionKind::WorktreeRemove;
  wt.command = {"git", "-C", "/home/u/repo", "worktree", "remove", "/home/u/wt/old"};
  wt.size_bytes = 2000;
  // The git command is long and alike for each worktree, so it is given once as a note under the
  // heading, and the row shows only the path.
  std::string text = render_plan(plan_of({wt}), {}, kPlain, kShort);
  EXPECT_NE(text.find("  ── Git worktrees  1 item · 2.0 KB\n"
                      "    each: git -C <main repo> worktree remove <path> (no --force), then git worktree prune; "
                      "branches are kept\n"
                      "    cheap   2.0 KB  remove worktree  ~/wt/old\n"),
            std::string::npos)
      << text;
  // Removing a worktree is not a move to the Trash, so the total must not mention one.
  EXPECT_EQ(text.find("files go"), std::string::npos);

  PlanTextOptions strip;
  // Stripping keeps the category Worktrees but removes only build output inside them, so the group
  // needs a title that says the worktrees stay.
  strip.strip_artifacts = true;
  EXPECT_NE(render_plan(plan_of({trash_item("/home/u/wt/old/target", 5, Category::Worktrees)}), strip, kPlain, kShort)
                .find("── Artifacts inside dormant worktrees (worktrees kept)  1 item"),
            std::string::npos);
}

TEST(CleanText, Cells) {
  struct Case {
    std::string arg, shown;
  };
  // Shortening comes before quoting, so the "~" ends up inside the quotes. A lone "'" or "!" does
  // not cause quoting, but once a space or a double quote does, the "!" makes the quotes single. A
  // "$" is quoted and escaped.
  for (const auto& c : std::vector<Case>{{"/home/u/.cache/x", "~/.cache/x"},
                                          {"/home/u/my dir", "\"~/my dir\""},
                                          {"--force", "--force"},
                                          {"a$b", "\"a\\$b\""},
                                          {"it's!", "it's!"},
                                          {"say \"hi\"!", "'say \"hi\"!'"},
                                          {"/opt/tool", "/opt/tool"}})
    EXPECT_EQ(argv_display(c.arg, kShort), c.shown) << c.arg;

  PlanItem multi = trash_item("/home/u/a", 1);
  // Several targets are joined by commas, and here a space inside a path is not quoted, unlike in
  // a command.
  multi.paths = {"/home/u/a", "/home/u/b c", "/tmp/d"};
  EXPECT_EQ(target_of(multi, kShort), "~/a, ~/b c, /tmp/d");
  EXPECT_EQ(target_of(command_item({"docker", "builder", "prune", "-f"}, 1), kShort), "docker builder prune -f");
  EXPECT_EQ(count_text(1), "1 item");
  EXPECT_EQ(count_text(1234), "1,234 items");
}

TEST(CleanText, ItemLinesLineUpTheMessageUnderTheTarget) {
  PlanItem item = trash_item("/home/u/p/dist", 10);
  ItemResult done;
  done.outcome = Outcome::Done;
  // 4096 is what was freed and prints as "4.1 KB"; the item's own size of 10 must not show.
  done.freed_bytes = 4096;
  EXPECT_EQ(item_lines(item, done, kPlain, kShort), "    ✓    4.1 KB  trashed  ~/p/dist\n");
  // Skipped and failed items leave the size blank but keep its width. "failed" is padded to the
  // seven characters of "trashed", so in each line the target, and the message below it, start
  // after 26 characters.
  EXPECT_EQ(item_lines(item, ItemResult::skipped("changed since scan: gone"), kPlain, kShort),
            "    ↷            skipped  ~/p/dist\n"
            "                          └ changed since scan: gone\n");
  ItemResult failed;
  failed.outcome = Outcome::Failed;
  failed.message = "cross-device";
  EXPECT_EQ(item_lines(item, failed, kPlain, kShort),
            "    ✗            failed   ~/p/dist\n"
            "                          └ cross-device\n");
}

TEST(CleanText, SummaryCountsAndNotes) {
  std::vector<PlanItem> items = {trash_item("/home/u/a", 1), trash_item("/home/u/b", 1), trash_item("/home/u/c", 1),
                                 trash_item("/home/u/d", 1)};
  ItemResult done;
  done.outcome = Outcome::Done;
  done.freed_bytes = 2'000'000;
  // Results pair with items by position. The three reasons differ only after the colon, so they
  // can be summed up under the shared "changed since scan".
  std::vector<ItemResult> results = {done, ItemResult::skipped("changed since scan: a"),
                                     ItemResult::skipped("changed since scan: b"),
                                     ItemResult::skipped("changed since scan: c")};
  // The `true` selects the wording for a custom Trash folder; the checks below pass false and
  // expect "the Trash".
  EXPECT_EQ(render_summary(items, results, true, "/home/u/.local/state/sorvane/actions.log", kPlain, kShort),
            "\n  Reclaimed 2.0 MB (1 item) · 3 skipped: changed since scan\n"
            "  Trashed items are in the SORVANE_TRASH_DIR folder; empty it to free the space.\n"
            "  Action log: ~/.local/state/sorvane/actions.log\n");

  // One different reason breaks the shared wording, so the summary points to the lines above. The
  // only item that was done now failed, which also removes the Trash note, as nothing was moved
  // there.
  results[3] = ItemResult::skipped("not attempted: interrupted");
  results[0].outcome = Outcome::Failed;
  results[0].freed_bytes = 0;
  EXPECT_EQ(render_summary(items, results, false, "/var/log/a.log", kPlain, kShort),
            "\n  Reclaimed 0 B (0 items) · 3 skipped (reasons above) · 1 failed\n"
            "  Action log: /var/log/a.log\n");

  // The same successful result is tried with both actions: the note about emptying the Trash
  // depends on whether a finished item was trashed, not on success alone.
  items[0].action = ActionKind::Delete;
  results[0] = done;
  EXPECT_EQ(render_summary(items, results, false, "/l", kPlain, kShort).find("Trashed items"), std::string::npos);
  items[0].action = ActionKind::Trash;
  EXPECT_NE(render_summary(items, results, false, "/l", kPlain, kShort).find("are in the Trash;"), std::string::npos);
}

TEST(CleanText, NothingChangedAndColour) {
  EXPECT_EQ(nothing_changed(kPlain), "\n  Nothing was changed.\n");
  EXPECT_EQ(nothing_changed(kPlain, "Nothing selected."), "\n  Nothing selected. Nothing was changed.\n");
  const term::Painter colour(true);
  // Only the presence of escape sequences is checked, so colours may change freely; the same plan
  // without colour must hold none.
  std::string painted = render_plan(plan_of({trash_item("/home/u/a", 1)}), {}, colour, kShort);
  EXPECT_NE(painted.find("\x1b["), std::string::npos);
  EXPECT_EQ(render_plan(plan_of({trash_item("/home/u/a", 1)}), {}, kPlain, kShort).find("\x1b"), std::string::npos);
}

// The command's small option and environment rules, beside its texts.
TEST(CleanOptions, TimeoutAnswerAndSelection) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  EXPECT_EQ(clean_timeout("60"), milliseconds(seconds(60)));
  EXPECT_EQ(clean_timeout("+60"), milliseconds(seconds(60)));
  // Zero is a valid answer and differs from the empty result that the bad texts below give.
  EXPECT_EQ(clean_timeout("0"), milliseconds(0));
  // One leading "+" is accepted, but no white space, sign alone, unit or second "+".
  for (const char* bad : {" 60", "-1", "1m", "", "+", "++1", "6 0", "\xff"}) EXPECT_FALSE(clean_timeout(bad)) << bad;
  EXPECT_FALSE(clean_timeout(nullptr));
  // The largest 64-bit count of seconds does not fit in milliseconds. The check asks only for more
  // than about 50 years, so the exact cap is left open.
  auto huge = clean_timeout("18446744073709551615");
  ASSERT_TRUE(huge);
  EXPECT_GT(*huge, milliseconds(seconds(86400LL * 365 * 50))) << "saturates instead of wrapping";

  // White space around the answer and letter case are ignored, but the word must be complete: "ye"
  // and an empty answer count as no.
  for (const char* yes : {"y", "Y", "yes", " yes ", "YES", "\tYeS\r"}) EXPECT_TRUE(confirms(yes)) << yes;
  for (const char* no : {"", "ye", "no", "n", "yess", "y y"}) EXPECT_FALSE(confirms(no)) << no;

  // Without options the three scopes are all selected, but only the cheap tier.
  CleanArgs a;
  auto s = selection_of(a);
  EXPECT_EQ(s.scopes, (std::set<clean::Scope>{clean::Scope::Worktrees, clean::Scope::Artifacts,
                                               clean::Scope::Caches}));
  EXPECT_EQ(s.tiers, std::set<Tier>{Tier::Regenerable});
  // Stripping narrows the scopes to worktrees, whereas the expensive tier is added to the cheap
  // one and does not replace it.
  a.strip_artifacts = true;
  a.tier = TierArg::RegenerableExpensive;
  a.older_than = 84;
  a.only = {"b*", "a"};
  s = selection_of(a);
  EXPECT_EQ(s.scopes, std::set<clean::Scope>{clean::Scope::Worktrees});
  EXPECT_EQ(s.tiers, (std::set<Tier>{Tier::Regenerable, Tier::RegenerableExpensive}));
  EXPECT_EQ(s.older_than_days, 84u);
  EXPECT_EQ(s.only, (std::vector<std::string>{"b*", "a"}));
  EXPECT_TRUE(s.strip_artifacts);
  // Clears the options set above, so that the caches flag alone decides the scope.
  a = {};
  a.caches = true;
  EXPECT_EQ(selection_of(a).scopes, std::set<clean::Scope>{clean::Scope::Caches});
}

}  // namespace
}  // namespace sorvane::cli::report
