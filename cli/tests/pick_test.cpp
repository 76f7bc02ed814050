// The checklist without a terminal: rows, initial ticks, keys, frames of
// several terminal sizes, and the key decoder.

#include <gtest/gtest.h>

#include "pick/pick.h"

namespace sorvane::cli::pick {
namespace {

using term::Key;
using term::KeyEvent;

// Paths below /home/u are displayed with `~`; others, such as /srv, stay whole.
const term::PathShortener kShort(std::string("/home/u"));

// The path doubles as the id, so items in one plan need different paths.
clean::PlanItem trash(std::string path, std::uint64_t size, Category c, Tier tier = Tier::Regenerable) {
  clean::PlanItem i;
  i.id = path;
  i.category = c;
  i.path = path;
  i.paths = {path};
  i.size_bytes = size;
  i.tier = tier;
  i.action = clean::ActionKind::Trash;
  return i;
}

// Starts from a trash item, then empties `paths` and changes the action, so only `path` tells
// where the worktree is.
clean::PlanItem worktree(std::string path, std::uint64_t size) {
  clean::PlanItem i = trash(path, size, Category::Worktrees);
  i.paths.clear();
  i.action = clean::ActionKind::WorktreeRemove;
  return i;
}

// The size is fixed at 3000 bytes, which is why review rows read 3.0 KB in the expected frames.
Finding review(std::string path, Category c, std::string reason) {
  Finding f;
  f.path = path;
  f.category = c;
  f.size_bytes = 3000;
  f.status = Status::Review;
  f.tier = Tier::Review;
  f.reason = std::move(reason);
  return f;
}

// Only the cheap tier is selected, so a `RegenerableExpensive` item starts unticked on account of
// its tier alone.
clean::Selection cheap_only() {
  clean::Selection s;
  s.tiers = {Tier::Regenerable};
  return s;
}

KeyEvent ch(char c) { return KeyEvent{Key::Char, std::string(1, c)}; }
KeyEvent key(Key k) { return KeyEvent{k, {}}; }

std::string plain(const Line& l) { return l.paint(term::Painter(false)); }

// Plan: 0 worktree ~/wt/a, 1 artifact inside it, 2 costly model folder that
// holds a REVIEW finding, 3 cheap cache.
struct Fixture {
  clean::Plan plan;
  std::vector<Finding> findings;
  // Points into `findings`, so that vector must not grow or be replaced afterwards. A copied
  // fixture would still point into the original.
  std::vector<const Finding*> held;
  Fixture() {
    plan.items = {worktree("/home/u/wt/a", 5000), trash("/home/u/wt/a/node_modules", 1000, Category::Artifacts),
                  trash("/home/u/models", 9000, Category::AiModels, Tier::RegenerableExpensive),
                  trash("/home/u/.cache/pip", 2000, Category::PackageCaches)};
    findings = {review("/home/u/models/keep", Category::AiModels, "has notes"),
                review("/srv/other", Category::Containers, "in use")};
    for (const auto& f : findings) held.push_back(&f);
  }
};

TEST(Picker, RowsTicksContainersAndNotes) {
  Fixture fx;
  Picker p(fx.plan, fx.held, kShort, cheap_only());
  // Four items, two review rows and a header for each of the five categories. Items are at rows 1,
  // 3, 5 and 8, review rows at 6 and 10, headers at 0, 2, 4, 7 and 9. Later cursor numbers rely on
  // this layout.
  ASSERT_EQ(p.rows.size(), 11u);
  auto& wt_header = std::get<GroupRow>(p.rows[0]);
  EXPECT_EQ(wt_header.title, "Git worktrees");
  EXPECT_EQ(wt_header.items, 1u);
  const auto& inner = std::get<ItemRow>(p.rows[3]);
  // Containers are indexes into the plan, not rows: 0 is the worktree, which is shown at row 1.
  EXPECT_EQ(inner.containers, std::vector<std::size_t>{0});
  const auto& models = std::get<ItemRow>(p.rows[5]);
  EXPECT_TRUE(models.holds_review);
  // The finding lies below ~/models, so trashing that folder would remove it too. The note tells
  // the user why the item is not ticked.
  EXPECT_EQ(models.note, "holds ~/models/keep (REVIEW: has notes); left unticked");
  EXPECT_EQ(std::get<ReviewRow>(p.rows[6]).reason, "has notes; inside a listed item, which would take it along");
  // A category with only held findings still has its header, with no items.
  auto& containers = std::get<GroupRow>(p.rows[9]);
  EXPECT_EQ(containers.title, "Containers");
  EXPECT_EQ(containers.items, 0u);
  EXPECT_EQ(std::get<ReviewRow>(p.rows[10]).reason, "in use");
  // `ticked` holds plan indexes while `cursor` is a row index; mixing them up would select the
  // wrong item.
  EXPECT_EQ(p.ticked, (std::set<std::size_t>{0, 1, 3}));
  EXPECT_EQ(p.cursor, 1u);
  // The artifact goes with the ticked worktree: counted, but its bytes once.
  EXPECT_EQ(p.selected_items(), 3u);
  // 5000 for the worktree plus 2000 for the pip cache. The artifact's 1000 bytes already lie
  // inside the worktree.
  EXPECT_EQ(p.selected_bytes(), 7000u);

  clean::Selection strip = cheap_only();
  strip.strip_artifacts = true;
  // Allowing the costly tier removes the other reason for item 2 to be unticked, so the check
  // below tests the held finding alone.
  strip.tiers.insert(Tier::RegenerableExpensive);
  Picker s(fx.plan, fx.held, kShort, strip);
  EXPECT_EQ(std::get<GroupRow>(s.rows[0]).title, "Artifacts inside dormant worktrees (worktrees kept)");
  EXPECT_FALSE(s.ticked.count(2)) << "an item holding a REVIEW finding starts unticked whatever the tier";
}

TEST(Picker, CursorStartsOnTheFirstItemAfterReviewOnlyGroups) {
  clean::Plan plan;
  plan.items = {trash("/home/u/.cache/pip", 2000, Category::PackageCaches)};
  Finding f = review("/home/u/models", Category::AiModels, "r");
  Picker p(plan, {&f}, kShort, cheap_only());
  EXPECT_EQ(p.cursor, 3u);  // header, review row, header, item
}

TEST(Picker, KeysMoveToggleAndSelectAll) {
  Fixture fx;
  Picker p(fx.plan, fx.held, kShort, cheap_only());
  EXPECT_EQ(p.handle(key(Key::Up)), Step::Continue);
  EXPECT_EQ(p.cursor, 1u) << "no wrap-around at the top";
  // From row 1 the next row is the header at 2, so the cursor lands on 3.
  p.handle(ch('j'));
  EXPECT_EQ(p.cursor, 3u) << "headers are skipped";
  p.handle(ch(' '));
  EXPECT_EQ(p.ticked, (std::set<std::size_t>{0, 1, 3})) << "an item inside a ticked item cannot be toggled";
  p.handle(ch('j'));
  p.handle(ch('j'));
  EXPECT_EQ(p.cursor, 6u);
  const auto before = p.ticked;
  p.handle(ch('x'));
  EXPECT_EQ(p.ticked, before) << "review rows cannot be ticked";
  // There are fewer rows left than a page, so the move is clamped and not refused.
  p.handle(key(Key::PageDown));
  EXPECT_EQ(p.cursor, 10u) << "stops on the last selectable row";
  p.handle(ch('g'));
  EXPECT_EQ(p.cursor, 1u);
  p.handle(ch('G'));
  EXPECT_EQ(p.cursor, 10u);
  // Home leads to row 1, the worktree, so the space unticks plan item 0.
  p.handle(key(Key::Home));
  p.handle(ch(' '));
  EXPECT_FALSE(p.ticked.count(0));

  // "a": every item but the one that would take a REVIEW finding along.
  p.handle(ch('a'));
  EXPECT_EQ(p.ticked, (std::set<std::size_t>{0, 1, 3}));
  // Everything that "a" may tick is ticked already, so the same key now clears the set. Upper and
  // lower case act alike.
  p.handle(ch('A'));
  EXPECT_TRUE(p.ticked.empty());
  p.handle(ch('a'));
  EXPECT_EQ(p.ticked, (std::set<std::size_t>{0, 1, 3}));

  // Escape neither cancels nor finishes; leaving takes one of the keys below.
  EXPECT_EQ(p.handle(key(Key::Escape)), Step::Continue);
  EXPECT_EQ(p.handle(key(Key::Left)), Step::Continue);
  EXPECT_EQ(p.handle(key(Key::Enter)), Step::Finish);
  for (auto k : {ch('q'), ch('Q'), key(Key::CtrlC), key(Key::CtrlD)}) EXPECT_EQ(p.handle(k), Step::Cancel);
  EXPECT_EQ(p.handle(key(Key::CtrlZ)), Step::Suspend);
}

TEST(Picker, FramesFitTheTerminal) {
  Fixture fx;
  Picker p(fx.plan, fx.held, kShort, cheap_only());
  auto big = p.frame({100, 40});
  // All eleven rows plus the title, the status line and the key help.
  ASSERT_EQ(big.size(), 11u + 3u);
  EXPECT_EQ(plain(big.front()), "  Choose what to clean · every item is re-checked before anything happens");
  EXPECT_EQ(plain(big[1]), "  ── Git worktrees  1 item · 5.0 KB");
  EXPECT_EQ(plain(big[2]), "  ❯ [x] cheap   5.0 KB  ~/wt/a");
  EXPECT_EQ(plain(big[4]), "    [x] cheap   1.0 KB  ~/wt/a/node_modules  (inside a ticked item above; goes with it)");
  EXPECT_EQ(plain(big[7]), "    [-] review  3.0 KB  ~/models/keep  (has notes; inside a listed item, which would take it along)");
  // The total of 4 counts plan items only; review rows can't be chosen and are left out.
  EXPECT_EQ(plain(big[big.size() - 2]), "  Selected 3 of 4 · 7.0 KB");
  EXPECT_EQ(plain(big.back()), "  ↑/↓ move · space toggle · a all/none · enter continue · q cancel");

  // Title and key help are dropped when space is short. Of 11 rows 5 are visible, which leaves 6
  // below.
  auto seven = p.frame({100, 7});
  ASSERT_EQ(seven.size(), 6u) << "5 list rows and the status line";
  EXPECT_EQ(plain(seven.back()), "  Selected 3 of 4 · 7.0 KB  (6 more below)");
  auto two = p.frame({100, 2});
  EXPECT_EQ(two.size(), 1u) << "no status line, and the list is at least one row";

  p.handle(ch('G'));
  auto bottom = p.frame({100, 7});
  // The cursor is on a review row here, which brings up the extra remark at the end.
  EXPECT_EQ(plain(bottom.back()), "  Selected 3 of 4 · 7.0 KB  (6 more above)  · REVIEW items can't be selected");
  // Moving up onto the first item of a group brings its header into view.
  p.handle(ch('k'));
  // Three steps up go from row 10 to 8, 6 and 5, passing over the headers at 9 and 7.
  p.handle(ch('k'));
  p.handle(ch('k'));
  ASSERT_EQ(p.cursor, 5u);
  auto up = p.frame({100, 4});  // a list of two rows
  // Two list rows must show header 4 and cursor row 5; scrolling just far enough for the cursor
  // would leave the group without its title.
  EXPECT_EQ(plain(up[0]), "  ── AI models  1 item · 9.0 KB");

  // Nothing ticked.
  p.ticked.clear();
  // Index 1 from the end is the status line, as the key help comes last. The counts follow
  // `ticked` even when it is changed directly.
  EXPECT_EQ(plain(p.frame({100, 40}).rbegin()[1]), "  Selected 0 of 4 · 0 B");
}

TEST(Picker, LinesAreCutToTheWidth) {
  // Ten columns but eleven bytes, since é takes two. Cutting by bytes could split the letter.
  Line l{{{"abc", {}}, {"défghij", {}}}};
  EXPECT_EQ(plain(l.cut(20)), "abcdéfghij");
  // The ellipsis counts toward the width: five letters and the mark make six, across the border
  // between two spans.
  EXPECT_EQ(plain(l.cut(6)), "abcdé…");
  EXPECT_EQ(l.cut(6).width(), 6u);
}

TEST(Picker, FitTailAndHeldLines) {
  const std::string path40 = "/home/user/projects/some/deep/folder/abc";
  ASSERT_EQ(path40.size(), 40u);
  // Although 10 columns are asked for, the last 15 characters stay behind the ellipsis, 16 columns
  // in all. The end is kept because it names the folder.
  EXPECT_EQ(fit_tail(path40, 10), "…" + path40.substr(25));
  EXPECT_EQ(fit_tail(path40, 50), path40);
  EXPECT_EQ(fit_tail("short", 0), "short");

  // Nothing held gives an empty string, without a heading.
  EXPECT_EQ(held_lines({}, term::Painter(false), kShort), "");
  Finding a = review("/home/u/x", Category::Worktrees, "unpushed");
  Finding b = review("/srv/y", Category::Worktrees, "dirty");
  b.size_bytes = 12'000'000;
  EXPECT_EQ(held_lines({&a, &b}, term::Painter(false), kShort),
            "\n  Kept for review (never cleaned):\n"
            "     3.0 KB  ~/x  (unpushed)\n"
            "    12.0 MB  /srv/y  (dirty)\n");
}

TEST(KeyDecoder, Sequences) {
  struct Case {
    std::string bytes;
    Key key;
    // Bytes taken from the input. In "jk" only the first is used, so the caller has to decode
    // again for the rest.
    std::size_t used;
  };
  const std::vector<Case> cases = {
      {"\x1b[A", Key::Up, 3},          {"\x1b[B", Key::Down, 3},       {"\x1bOA", Key::Up, 3},
      {"\x1b[Z", Key::ShiftTab, 3},    {"\x1b[5~", Key::PageUp, 4},    {"\x1b[6~", Key::PageDown, 4},
      {"\x1b[H", Key::Home, 3},        {"\x1b[1~", Key::Home, 4},      {"\x1b[F", Key::End, 3},
      {"\x1b[4~", Key::End, 4},        {"\x1b[3~", Key::Delete, 4},    {"\x1b[2~", Key::Insert, 4},
      {"\x1b[1;5A", Key::Unknown, 6},  {"\x1b", Key::Escape, 1},       {"\r", Key::Enter, 1},
      {"\t", Key::Tab, 1},             {"\x03", Key::CtrlC, 1},        {"\x04", Key::CtrlD, 1},
      {"\x1a", Key::CtrlZ, 1},         {"\x7f", Key::Backspace, 1},    {"jk", Key::Char, 1},
      {"\xc3\xa9", Key::Char, 2},      {"\x1b[", Key::Unknown, 2},
  };
  for (const auto& c : cases) {
    // 99 matches no case, so a decoder that leaves `used` unset fails the check.
    std::size_t used = 99;
    // With false no more bytes are expected, so a lone ESC is the Escape key and a cut-off
    // sequence is Unknown.
    KeyEvent ev = term::decode_key(c.bytes, used, false);
    EXPECT_EQ(ev.key, c.key) << testing::PrintToString(c.bytes);
    EXPECT_EQ(used, c.used) << testing::PrintToString(c.bytes);
  }
  std::size_t used = 99;
  term::decode_key("\x1b", used, true);
  EXPECT_EQ(used, 0u) << "a lone ESC waits for the rest of a sequence";
  // Zero used bytes means incomplete: the bytes must stay in the buffer until more arrive.
  term::decode_key("\x1b[5", used, true);
  EXPECT_EQ(used, 0u);
}

}  // namespace
}  // namespace sorvane::cli::pick
