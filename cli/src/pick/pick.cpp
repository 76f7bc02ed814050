/*
 * Turns a cleaning plan into a checklist the user edits with keys. The Picker constructor flattens
 * the plan and the held findings into one list of rows, handle() maps a key to a cursor move, a
 * tick change or a Step, and frame() renders the slice that fits the terminal. run() loops over
 * frame, draw, read and handle until a Step ends it, with Screen remembering what was last drawn
 * so it can be erased. Two numberings meet here: cursor and scroll are positions in rows, while
 * ticked and containers hold plan indices, so one must not be used in place of the other.
 */
#include "pick/pick.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/parse_int.h"
#include "base/paths.h"
#include "base/printable.h"
#include "base/utf8.h"
#include "report/clean_text.h"
#include "term/output.h"

namespace sorvane::cli::pick {

namespace {

using term::NamedColor;
using term::TextStyle;

TextStyle plain() { return {}; }
TextStyle bold() { return term::style::bold(); }
TextStyle dim() { return term::style::dimmed(); }
TextStyle bold_underline() { return term::style::bold().with(term::Effect::Underline); }
TextStyle bold_cyan() { return TextStyle::fg(NamedColor::Cyan).bolded(); }
TextStyle bold_green() { return TextStyle::fg(NamedColor::Green).bolded(); }

// The size test comes first so that text[0] is not read from an empty string and a multi-byte
// character can't match on its first byte.
bool is_char(const term::KeyEvent& k, std::string_view chars) {
  return k.key == term::Key::Char && k.text.size() == 1 && chars.find(k.text[0]) != std::string_view::npos;
}

// Expects at least one count above zero; frame() checks that. With above = 0 and below = 5 it
// gives "  (5 more below)".
std::string hidden_text(std::size_t above, std::size_t below) {
  const char* where = above == 0 ? "below" : below == 0 ? "above" : "above and below";
  return fmt::format("  ({} more {})", above + below, where);
}

}  // namespace

// Counts in code points but cuts in bytes, so a multi-byte character is not split. A 20-character
// text at width 16 loses its first 5 characters and keeps 15 behind the ellipsis, 16 in all.
// Because of the floor of 16, the result can be wider than asked; Screen::draw cuts the whole line
// to the terminal afterwards.
std::string fit_tail(std::string_view text, std::size_t width) {
  const std::size_t w = std::max<std::size_t>(width, 16);
  const std::size_t n = code_points(text);
  if (n <= w) return std::string(text);
  return "…" + std::string(text.substr(term::prefix_bytes(text, n - (w - 1))));
}

// Adds, per category, a heading, then its plan items, then its held findings. The rows own their
// texts and numbers and keep no pointer to a Finding.
Picker::Picker(const clean::Plan& plan, const std::vector<const Finding*>& held, const term::PathShortener& shortener,
               const clean::Selection& selection) {
  // Runs parallel to plan.items: targets[i] belongs to plan item i, which the containment checks
  // below rely on.
  std::vector<std::vector<std::string_view>> targets;
  for (const auto& item : plan.items) targets.push_back(clean::targets(item));

  auto inside_some_item = [&](std::string_view path) {
    for (const auto& ts : targets)
      for (auto t : ts)
        if (strictly_below(path, t)) return true;
    return false;
  };

  for (Category c : kAllCategories) {
    auto [members, bytes] = report::group_of(plan, c);
    std::vector<const Finding*> reviews;
    for (const Finding* f : held)
      if (f->category == c) reviews.push_back(f);
    // A category with only held findings still gets its heading, which then counts zero items
    // because the heading covers plan items alone.
    if (members.empty() && reviews.empty()) continue;

    rows.emplace_back(GroupRow{std::string(report::group_title(c, selection.strip_artifacts)), members.size(), bytes});

    for (std::size_t i : members) {
      const auto& item = plan.items[i];
      ItemRow r;
      r.size_text = report::size_cell(item);
      r.target = report::target_of(item, shortener);
      r.index = i;
      r.bytes = item.size_bytes;
      r.tier = item.tier;
      // Item j contains item i when each target of i lies strictly below some target of j. If i
      // has /a/x and /b/y and j has only /a, then /b/y is outside and j is not listed. Items
      // without targets are left out on both sides; otherwise all_inside would stay true for an
      // empty list and such an item would count as inside the others.
      for (std::size_t j = 0; j < plan.items.size() && !targets[i].empty(); ++j) {
        if (j == i || targets[j].empty()) continue;
        bool all_inside = true;
        for (auto t : targets[i]) {
          bool in = false;
          for (auto u : targets[j]) in = in || strictly_below(t, u);
          all_inside = all_inside && in;
        }
        if (all_inside) r.containers.push_back(j);
      }
      const Finding* holds = nullptr;
      // Stops at the first held finding below one of this item's targets. One is enough to keep
      // the item unticked, and it is the one the note names.
      for (const Finding* f : held) {
        for (auto t : targets[i])
          if (!holds && strictly_below(f->path, t)) holds = f;
        if (holds) break;
      }
      r.holds_review = holds != nullptr;
      // Starts ticked only if the selection includes the tier, the tier is not Review and no held
      // finding lies inside. The set stores the plan index i, not the row position.
      if (selection.tiers.count(item.tier) && item.tier != Tier::Review && !holds) ticked.insert(i);
      if (holds)
        r.note = fmt::format("holds {} (REVIEW: {}); left unticked", shortener.shorten(holds->path), printable(holds->reason));
      else if (item.status == Status::Review)
        r.note = "inside a REVIEW worktree; only this ignored folder goes";
      rows.emplace_back(std::move(r));
    }
    for (const Finding* f : reviews) {
      ReviewRow r;
      r.size_text = term::human_bytes(f->size_bytes);
      r.target = shortener.shorten(f->path);
      r.reason = printable(f->reason);
      if (inside_some_item(f->path)) r.reason += "; inside a listed item, which would take it along";
      rows.emplace_back(std::move(r));
    }
  }

  // kind is the position of the type in the Row variant: 1 is ItemRow and 2 is ReviewRow.
  // Reordering the variant would break the starting cursor without a compile error.
  auto first_of = [&](std::size_t kind) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].index() == kind) return i;
    return std::nullopt;
  };
  // Starts on the first item, else on the first review row. The fallback 0 is reached only when
  // rows is empty, so it then points past the end and code that indexes by cursor has to check the
  // size.
  cursor = first_of(1).value_or(first_of(2).value_or(0));
}

std::size_t Picker::item_rows() const {
  std::size_t n = 0;
  for (const auto& r : rows) n += std::holds_alternative<ItemRow>(r);
  return n;
}

// Looking at the direct list is enough for nesting: if A lies in B and B in C, the constructor has
// listed C as a container of A as well.
bool Picker::inside_ticked(const ItemRow& row) const {
  for (std::size_t c : row.containers)
    if (ticked.count(c)) return true;
  return false;
}

// Counts an item covered by a ticked container even when its own index is not in ticked, so this
// number can exceed ticked.size().
std::size_t Picker::selected_items() const {
  std::size_t n = 0;
  for (const auto& r : rows)
    if (auto* item = std::get_if<ItemRow>(&r)) n += ticked.count(item->index) || inside_ticked(*item);
  return n;
}

// Skips items inside a ticked container, whose size is taken to cover them. With a 5 GB folder and
// a 1 GB folder inside it both ticked, two items are selected but the sum is 5 GB.
std::uint64_t Picker::selected_bytes() const {
  std::uint64_t n = 0;
  for (const auto& r : rows)
    if (auto* item = std::get_if<ItemRow>(&r))
      if (ticked.count(item->index) && !inside_ticked(*item)) n = saturating_add(n, item->bytes);
  return n;
}

// Yields row positions, not plan indices. Review rows are included so the cursor can rest on them
// and their reason can be read, although toggle() ignores them.
std::vector<std::size_t> Picker::selectable() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!std::holds_alternative<GroupRow>(rows[i])) out.push_back(i);
  return out;
}

// Steps through the selectable rows only, so headings are jumped over, and stops at the ends
// instead of wrapping. With 4 selectable rows, position 2 and step 10 gives position 3. A cursor
// that is on no selectable row counts as position 0.
void Picker::move(long step) {
  auto sel = selectable();
  if (sel.empty()) return;
  auto it = std::find(sel.begin(), sel.end(), cursor);
  long pos = it == sel.end() ? 0 : static_cast<long>(it - sel.begin());
  pos = std::clamp(pos + step, 0L, static_cast<long>(sel.size()) - 1);
  cursor = sel[static_cast<std::size_t>(pos)];
}

void Picker::move_to_end(bool last) {
  auto sel = selectable();
  if (sel.empty()) return;
  cursor = last ? sel.back() : sel.front();
}

// An item covered by a ticked container can't be toggled by itself. Its own entry in ticked is
// left as it was, so its earlier state shows again once the container is unticked.
void Picker::toggle() {
  if (cursor >= rows.size()) return;
  auto* item = std::get_if<ItemRow>(&rows[cursor]);
  if (!item || inside_ticked(*item)) return;
  // erase() returns how many entries it removed, so 0 means the item was not ticked and must be
  // added.
  if (!ticked.erase(item->index)) ticked.insert(item->index);
}

void Picker::all_or_none() {
  // Never an item that would take a finding held for review along: nothing
  // that needs review is cleaned by a blanket choice.
  std::set<std::size_t> all;
  for (const auto& r : rows)
    if (auto* item = std::get_if<ItemRow>(&r); item && !item->holds_review) all.insert(item->index);
  // Clears only when the ticks match the full set exactly. With all = {1, 2} and ticked = {1, 2,
  // 5}, where 5 holds a held finding, the sets differ and the result is {1, 2}: the tick set by
  // hand on 5 is dropped. A second press then clears.
  if (ticked == all) ticked.clear();
  else ticked = std::move(all);
}

// Changes only the picker's state; finishing, cancelling and suspending are returned as a Step for
// run() to carry out. Unknown keys give Continue, which just leads to a redraw.
Step Picker::handle(const term::KeyEvent& k) {
  using term::Key;
  switch (k.key) {
    case Key::Up:
    case Key::ShiftTab: move(-1); return Step::Continue;
    case Key::Down:
    case Key::Tab: move(1); return Step::Continue;
    case Key::PageUp: move(-10); return Step::Continue;
    case Key::PageDown: move(10); return Step::Continue;
    case Key::Home: move_to_end(false); return Step::Continue;
    case Key::End: move_to_end(true); return Step::Continue;
    case Key::Enter: return Step::Finish;
    case Key::CtrlC:
    case Key::CtrlD: return Step::Cancel;
    case Key::CtrlZ: return Step::Suspend;
    default: break;
  }
  if (is_char(k, "k")) move(-1);
  else if (is_char(k, "j")) move(1);
  else if (is_char(k, "g")) move_to_end(false);
  else if (is_char(k, "G")) move_to_end(true);
  else if (is_char(k, " x")) toggle();
  else if (is_char(k, "aA")) all_or_none();
  else if (is_char(k, "qQ")) return Step::Cancel;
  return Step::Continue;
}

std::vector<Line> Picker::frame(term::Size size) {
  const std::size_t cols = size.columns;
  // From 8 rows up the frame has a title, a status and a help line; from 3 rows only the status;
  // below that, rows alone. One more line is reserved because each line ends in a newline, which
  // leaves the terminal's cursor below the frame. At 24 rows this leaves 24 - 4 = 20 for the list.
  const std::size_t extra = size.rows >= 8 ? 3 : size.rows >= 3 ? 1 : 0;
  const long raw_height = static_cast<long>(size.rows) - static_cast<long>(extra + 1);
  const std::size_t height = static_cast<std::size_t>(std::max(1L, raw_height));

  // Moves the window just far enough to show the cursor. With height 20 and the cursor on row 25,
  // scroll becomes 6 and rows 6 to 25 are visible.
  if (cursor < scroll) scroll = cursor;
  if (cursor >= scroll + height) scroll = cursor + 1 - height;
  // When the cursor would be the top line and a heading sits right above it, one more row is shown
  // so the group stays named. This needs a height of at least 2, or the step back would push the
  // cursor out of the window.
  if (cursor == scroll && cursor > 0 && scroll != 0 && raw_height >= 2 &&
      std::holds_alternative<GroupRow>(rows[cursor - 1]))
    --scroll;
  // Pulls the window back after the terminal grew, so no lines are left blank while rows are
  // hidden above. With 30 rows and height 20, scroll can be at most 10.
  scroll = std::min(scroll, rows.size() > height ? rows.size() - height : 0);

  // Measured over all rows, not just the visible ones, so the columns don't shift while scrolling.
  std::size_t size_width = 0;
  bool any = false;
  for (const auto& r : rows) {
    if (auto* item = std::get_if<ItemRow>(&r)) size_width = std::max(size_width, code_points(item->size_text)), any = true;
    if (auto* rev = std::get_if<ReviewRow>(&r)) size_width = std::max(size_width, code_points(rev->size_text)), any = true;
  }
  if (!any) size_width = 6;

  std::vector<Line> lines;
  if (extra == 3)
    lines.push_back(Line{{{"  ", plain()},
                          {"Choose what to clean", bold()},
                          {" ", plain()},
                          {"· every item is re-checked before anything happens", dim()}}});

  const std::size_t end = std::min(rows.size(), scroll + height);
  for (std::size_t i = scroll; i < end; ++i) {
    const bool here = i == cursor;
    Line line;
    if (auto* g = std::get_if<GroupRow>(&rows[i])) {
      line.parts = {{"  ", plain()},
                    {"──", dim()},
                    {" ", plain()},
                    {g->title, bold_underline()},
                    {"  ", plain()},
                    {fmt::format("{} {} · {}", term::thousands(g->items), g->items == 1 ? "item" : "items",
                                 term::human_bytes(g->bytes)),
                     dim()}};
    } else if (auto* item = std::get_if<ItemRow>(&rows[i])) {
      // A covered item is drawn as ticked but dimmed, whatever its own tick says, and the
      // explanation replaces its own note.
      const bool contained = inside_ticked(*item);
      std::string note;
      std::pair<std::string, TextStyle> box;
      if (contained) {
        box = {"[x]", dim()};
        note = "  (inside a ticked item above; goes with it)";
      } else {
        box = ticked.count(item->index) ? std::pair<std::string, TextStyle>{"[x]", bold_green()}
                                        : std::pair<std::string, TextStyle>{"[ ]", plain()};
        if (item->note) note = "  (" + *item->note + ")";
      }
      // The fixed parts before the target take 18 columns plus size_width, and one more stays free
      // because Screen::draw leaves the last column empty. With 100 columns, size_width 8 and no
      // note, the target gets 73. The sum is signed because a long note can push it below zero.
      const long room = static_cast<long>(cols) - static_cast<long>(code_points(note)) -
                        static_cast<long>(size_width + 19);
      TextStyle tier = term::tier_style(item->tier);
      TextStyle body = here ? bold() : plain();
      if (here) tier.bold = true;
      line.parts = {{"  ", plain()},
                    {here ? "❯" : " ", here ? bold_cyan() : plain()},
                    {" ", plain()},
                    box,
                    {" ", plain()},
                    {term::pad_right(term::tier_word(item->tier, term::TierWords::Plan), 6), tier},
                    {"  " + term::pad_left(item->size_text, size_width) + "  " +
                         fit_tail(item->target, static_cast<std::size_t>(std::max(0L, room))),
                     body},
                    {note, dim()}};
    } else {
      const auto& rev = std::get<ReviewRow>(rows[i]);
      const std::string reason = term::truncate(rev.reason, 60);
      // Same layout as an item row, plus 4 columns for the two spaces and the parentheses around
      // the reason, hence 23 in place of 19.
      const long room = static_cast<long>(cols) - static_cast<long>(code_points(reason)) -
                        static_cast<long>(size_width + 23);
      line.parts = {{"  ", plain()},
                    {here ? "❯" : " ", here ? bold_cyan() : plain()},
                    {" ", plain()},
                    {"[-] " + term::pad_right("review", 6) + "  " + term::pad_left(rev.size_text, size_width) + "  " +
                         fit_tail(rev.target, static_cast<std::size_t>(std::max(0L, room))) + "  (" + reason + ")",
                     dim()}};
    }
    lines.push_back(std::move(line));
  }

  if (extra >= 1) {
    Line status{{{"  ", plain()},
                 {fmt::format("Selected {} of {}", selected_items(), item_rows()), bold()},
                 {" ", plain()},
                 {"· " + term::human_bytes(selected_bytes()), dim()}}};
    // These count hidden rows of any kind, headings included, so they need not match the item
    // counts beside them.
    const std::size_t above = scroll;
    const std::size_t below = rows.size() - end;
    if (above + below > 0) status.parts.emplace_back(hidden_text(above, below), dim());
    if (cursor < rows.size() && std::holds_alternative<ReviewRow>(rows[cursor]))
      status.parts.emplace_back("  · REVIEW items can't be selected", dim());
    lines.push_back(std::move(status));
  }
  if (extra == 3)
    lines.push_back(
        Line{{{"  ", plain()}, {"↑/↓ move · space toggle · a all/none · enter continue · q cancel", dim()}}});
  return lines;
}

namespace {

// Draws frames on stderr and erases them again.
class Screen {
 public:
  explicit Screen(const term::Painter& painter) : painter_(painter) {}

  // Sends the erase codes and the new frame in a single write_all call. Lines are cut to one
  // column less than the terminal so none fills the last column and wraps, and the widths after
  // cutting are kept for the next erase.
  int draw(const std::vector<Line>& lines, term::Size size) {
    std::string out = erase_text(size);
    widths_.clear();
    const std::size_t room = std::max<std::size_t>(1, size.columns - (size.columns > 0 ? 1 : 0));
    for (const auto& line : lines) {
      Line cut = line.cut(room);
      widths_.push_back(cut.width());
      out += cut.paint(painter_) + "\n";
    }
    return term::write_all(2, out);
  }

  int erase(term::Size size) {
    std::string out = erase_text(size);
    widths_.clear();
    return term::write_all(2, out);
  }

  // Forgets the last frame without erasing it (the screen moved on under us).
  void forget() { widths_.clear(); }

 private:
  // Works out how many screen rows the last frame occupies at the present width, since narrowing
  // the terminal can wrap its lines. A line of 79 columns in a terminal now 40 wide takes (79 +
  // 39) / 40 = 2 rows; an empty line still takes 1. Each step then goes up one row and clears it,
  // ending where the frame began.
  std::string erase_text(term::Size size) const {
    std::size_t lines = 0;
    const std::size_t cols = std::max<std::size_t>(1, size.columns);
    for (std::size_t w : widths_) lines += (std::max<std::size_t>(1, w) + cols - 1) / cols;
    std::string out = "\r";
    for (std::size_t i = 0; i < lines; ++i) out += "\x1b[1A\x1b[2K";
    return out;
  }

  const term::Painter& painter_;
  // Width of each line in the frame now on screen. Empty means there is nothing to erase.
  std::vector<std::size_t> widths_;
};

}  // namespace

// Takes the picker by value, so the caller learns the outcome only from the returned set.
Result<std::optional<std::set<std::size_t>>, OsError> run(Picker picker, const term::Painter& painter) {
  term::RawSession session;
  if (auto begun = session.begin(); !begun) return fail(begun.error());
  term::KeyReader reader(0);
  Screen screen(painter);

  // The erase comes before the session ends, and its own result is ignored so that the error that
  // led here is the one reported.
  auto give_up = [&](int err) -> Result<std::optional<std::set<std::size_t>>, OsError> {
    (void)screen.erase(term::size_of(2));
    session.end();
    return fail(OsError{err});
  };

  for (;;) {
    if (session.take_resumed()) screen.forget();
    if (int err = screen.draw(picker.frame(term::size_of(2)), term::size_of(2)); err != 0) return give_up(err);
    auto key = reader.next();
    if (!key) {
      if (key.error().code == EINTR) continue;  // resized or resumed: draw again
      return give_up(key.error().code);
    }
    const Step step = picker.handle(*key);
    switch (step) {
      case Step::Continue: break;
      case Step::Finish:
      case Step::Cancel: {
        std::optional<std::set<std::size_t>> answer;
        // Enter with nothing ticked gives an empty set, which differs from the missing value of a
        // cancel. Items merely covered by a ticked container are not added to the set.
        if (step == Step::Finish) answer = picker.ticked;
        // If this erase fails, the error is returned and the answer is dropped, even after Enter.
        if (int err = screen.erase(term::size_of(2)); err != 0) return give_up(err);
        session.end();
        return answer;
      }
      // The frame is removed before the process stops, so the shell does not continue below a
      // stale checklist. Afterwards no widths are remembered, and the next frame is drawn from
      // wherever the terminal's cursor is then.
      case Step::Suspend:
        (void)screen.erase(term::size_of(2));
        if (auto resumed = session.suspend(); !resumed) {
          session.end();
          return fail(resumed.error());
        }
        screen.forget();
        break;
    }
  }
}

// Goes over the findings twice: first to find the widest size text, then to pad each size to it so
// the paths line up.
std::string held_lines(const std::vector<const Finding*>& held, const term::Painter& painter,
                       const term::PathShortener& shortener) {
  if (held.empty()) return {};
  std::size_t widest = 0;
  for (const Finding* f : held) widest = std::max(widest, code_points(term::human_bytes(f->size_bytes)));
  std::string out = "\n  " + painter.paint("Kept for review (never cleaned):", term::style::bold()) + "\n";
  for (const Finding* f : held)
    out += "    " + term::pad_left(term::human_bytes(f->size_bytes), widest) + "  " + shortener.shorten(f->path) + "  " +
           painter.paint("(" + f->reason + ")", term::style::dimmed()) + "\n";
  return out;
}

}  // namespace sorvane::cli::pick
