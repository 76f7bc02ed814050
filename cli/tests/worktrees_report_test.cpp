/*
 * Pins the text of the worktree report: the body with its headline, table and clean-up commands,
 * the profile block, and the full table with its footer. Each test fills a WorktreeScan by hand,
 * so no git call or folder walk is needed. The shared painter and shortener are constant and give
 * plain text with "~" for /home/u. Tests that render more than once clear the string in between,
 * so that counts see a single render.
 */
#include "report/worktrees_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sorvane::cli::report {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using worktree::Worktree;
using worktree::WorktreeScan;

const term::Painter kPlain(false);
const term::PathShortener kShort(std::string("/home/u"));

// The name serves as both folder and branch. Only REVIEW worktrees get a reason, and the 40 idle
// days can be reset by a test that needs the empty cell.
Worktree wt(std::string name, Status status, std::uint64_t size) {
  Worktree w;
  w.path = std::string("/home/u/code/").append(name);
  w.main_repo = "/home/u/code/repo";
  w.branch = name;
  w.status = status;
  w.reason = status == Status::Review ? "1 unpushed commit, not merged" : "";
  w.size = size;
  w.idle_days = 40;
  return w;
}

// Moves on by one byte after each match, so overlapping matches would count separately; the
// markers searched for here cannot overlap themselves.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST(WorktreeBody, RowsCellsAndLimits) {
  WorktreeScan s;
  s.roots = {"/home/u/code"};
  // The sizes rise from 1000 to 1030, so the number in the name is also the size order. With 31
  // entries the list is one over the row limit.
  for (int i = 0; i < 31; ++i) s.worktrees.push_back(wt(std::string("w").append(std::to_string(i)), Status::Review, 1000 + i));
  // The branch column holds 28 characters: 29 letters become 27 and an ellipsis, while the 28
  // letters of the next entry fit uncut.
  s.worktrees[5].branch = std::string(29, 'b');
  s.worktrees[1].branch = std::string(28, 'c');
  s.worktrees[2].idle_days.reset();
  s.worktrees[3].artifact_bytes = 2000;

  std::string out;
  // The three options are the idle limit in days, the row limit, and whether worktrees in use are
  // listed.
  render_body(out, s, {30, 30, false}, kPlain, kShort);
  EXPECT_THAT(out, HasSubstr("31 dormant worktrees are holding "));
  // The newline in front ties the match to the start of a table row, so the word elsewhere in the
  // text is not counted.
  EXPECT_EQ(count(out, "\n  REVIEW "), 30u);
  EXPECT_THAT(out, HasSubstr("  \xe2\x80\xa6 1 more (use --top N)\n"));
  EXPECT_THAT(out, HasSubstr(std::string(27, 'b') + "\xe2\x80\xa6"));
  EXPECT_THAT(out, Not(HasSubstr(std::string(28, 'b'))));
  EXPECT_THAT(out, HasSubstr(std::string(28, 'c') + "  ~/code/w1\n"));
  EXPECT_THAT(out, HasSubstr("             \xe2\x94\x94 1 unpushed commit, not merged\n"));
  // Largest first: w30 leads; the smallest (w0) is the one left out.
  EXPECT_LT(out.find("~/code/w30"), out.find("~/code/w29"));
  EXPECT_THAT(out, Not(HasSubstr("~/code/w0\n")));
  EXPECT_THAT(out, HasSubstr("2.0 KB   40d"));  // w3's artifacts
  EXPECT_THAT(out, HasSubstr("\xe2\x80\x93  w2"));  // no idle time: en dash

  // A row limit of 0: no table and no line about more rows.
  out.clear();
  render_body(out, s, {30, 0, false}, kPlain, kShort);
  EXPECT_THAT(out, Not(HasSubstr("STATUS")));
  EXPECT_THAT(out, Not(HasSubstr("more (use --top N)")));
}

TEST(WorktreeBody, HeadlinesStaleAndCommandLimits) {
  WorktreeScan s;
  s.worktrees = {wt("a", Status::Active, 10)};
  std::string out;
  render_body(out, s, {30, 30, false}, kPlain, kShort);
  // With nothing dormant, a single line replaces the table. The same scan rendered with the last
  // option on lists the ACTIVE row.
  EXPECT_EQ(out, "\n  \xe2\x9c\x93 No dormant worktrees. All 1 worktree was used in the last 30 days.\n");
  out.clear();
  render_body(out, s, {30, 30, true}, kPlain, kShort);
  EXPECT_THAT(out, HasSubstr("\n  ACTIVE "));

  s.worktrees = {wt("one", Status::Review, 10)};
  out.clear();
  render_body(out, s, {30, 30, false}, kPlain, kShort);
  EXPECT_THAT(out, HasSubstr("1 dormant worktree is holding"));

  s.worktrees.clear();
  // Both lists are one over their limits: 16 removable worktrees against 15 commands, and 11 stale
  // records against 10 lines.
  for (int i = 0; i < 16; ++i) s.worktrees.push_back(wt(std::string("r").append(std::to_string(i)), Status::Removable, 10));
  for (int i = 0; i < 11; ++i)
    s.stale.push_back({"/home/u/code/repo", "x", std::string("/home/u/code/gone").append(std::to_string(i)), Cleanup::run({"git"})});
  out.clear();
  render_body(out, s, {30, 30, false}, kPlain, kShort);
  EXPECT_EQ(count(out, "worktree remove"), 15u);
  EXPECT_THAT(out, HasSubstr("    \xe2\x80\xa6 1 more (see --json for every command)\n"
                             "    Removing a worktree keeps its branch"));
  EXPECT_THAT(out, HasSubstr("11 stale worktree records point at deleted folders"));
  // Each stale record that is printed carries one arrow, so counting arrows counts records.
  EXPECT_EQ(count(out, "\xe2\x86\x92"), 10u);
  EXPECT_THAT(out, HasSubstr("    \xe2\x80\xa6 1 more\n"));
  // Commands use full paths in quotes, because a shell does not expand "~" inside double quotes.
  EXPECT_THAT(out, HasSubstr("    git -C \"/home/u/code/repo\" worktree remove \"/home/u/code/r0\"\n"));

  // Exactly ten records fit, so the line about further ones must disappear.
  s.stale.resize(10);
  out.clear();
  render_body(out, s, {30, 30, false}, kPlain, kShort);
  EXPECT_EQ(count(out, "\xe2\x86\x92"), 10u);
  // The newline right after "more" matters: the 16 removable worktrees still produce a similar
  // line, but that one goes on with a hint about --json.
  EXPECT_THAT(out, Not(HasSubstr("    \xe2\x80\xa6 1 more\n")));
}

TEST(WorktreeBody, ColourOnlyWhenThePainterIsOn) {
  WorktreeScan s;
  s.worktrees = {wt("x", Status::Orphan, 10), wt("y", Status::Removable, 20)};
  std::string plain, coloured;
  render_body(plain, s, {30, 30, true}, kPlain, kShort);
  // The same scan is rendered twice, so the painter is the only difference between the two texts.
  render_body(coloured, s, {30, 30, true}, term::Painter(true), kShort);
  EXPECT_THAT(plain, Not(HasSubstr("\x1b[")));
  EXPECT_THAT(coloured, HasSubstr("\x1b["));
}

TEST(WorktreeProfile, SeparatorsAndCounts) {
  WorktreeScan s;
  using P = Phase;
  // Phases print in the order given. A dot separates them, except that git followed directly by
  // size gets the parallel sign.
  s.timings = {{std::chrono::milliseconds(10), P::Walk},
               {std::chrono::milliseconds(20), P::Git},
               {std::chrono::milliseconds(30), P::Size},
               {std::chrono::milliseconds(40), P::IgnoreCheck}};
  // The total comes from this value and not from the phases, which add up to only 100 ms.
  s.elapsed = std::chrono::milliseconds(1234);
  s.stats.folders = 1234;
  s.git_calls = 5;
  s.gh_calls = 1;
  const std::string block = profile_block(s, kPlain);
  EXPECT_THAT(block, HasSubstr("profile walk 0.01s \xc2\xb7 git 0.02s \xe2\x88\xa5 size 0.03s \xc2\xb7 "
                               "ignore-check 0.04s \xc2\xb7 total 1.23s\n"));
  // The check stops before the thread count and resumes after it, so that number is not pinned.
  EXPECT_THAT(block, HasSubstr("        1,234 folders \xc2\xb7 0 worktrees \xc2\xb7 5 git calls on "));
  EXPECT_THAT(block, HasSubstr(" threads \xc2\xb7 1 gh calls \xc2\xb7 0 size read errors\n"));

  // With gh between git and size, dots are used throughout. Phases of zero length are still
  // printed.
  s.timings = {{{}, P::Git}, {{}, P::Gh}, {{}, P::Size}};
  EXPECT_THAT(profile_block(s, kPlain), HasSubstr("git 0.00s \xc2\xb7 gh 0.00s \xc2\xb7 size 0.00s"));
  // Without phases the separator and the total remain, which leaves two spaces after the title.
  s.timings.clear();
  EXPECT_THAT(profile_block(s, kPlain), HasSubstr("profile  \xc2\xb7 total"));
}

TEST(WorktreeTable, FooterWithSkippedFolders) {
  WorktreeScan s;
  // Only the first root lies below the home folder, so only that one is shortened, and the two are
  // joined by a comma.
  s.roots = {"/home/u/code", "/srv/x"};
  s.stats.folders = 1;
  s.stats.permission_denied = 2;
  s.stats.other_errors = 1;
  const auto out = render_table(s, {}, kPlain, kShort);
  EXPECT_THAT(out, HasSubstr("No git worktrees found under ~/code, /srv/x.\n"));
  EXPECT_THAT(out, HasSubstr("  Scanned 1 folder under ~/code, /srv/x in 0.0s. Nothing was changed.\n"));
  // Refused folders and other read errors are counted apart, each with its own singular or plural.
  EXPECT_THAT(out, HasSubstr("  2 folders skipped: permission denied \xc2\xb7 1 folder skipped: unreadable\n"));
}

}  // namespace
}  // namespace sorvane::cli::report
