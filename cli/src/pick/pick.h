#pragma once
// The checklist of `sorvane clean -i`: the plan's items grouped by category,
// with the findings held for review shown but never selectable. Drawn on
// stderr in raw mode; standard output stays untouched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/os_error.h"
#include "base/result.h"
#include "sorvane/clean/plan.h"
#include "term/terminal.h"
#include "term/ui.h"

namespace sorvane::cli::pick {

struct GroupRow {
  std::string title;
  std::uint64_t items = 0;
  std::uint64_t bytes = 0;
};

struct ItemRow {
  std::string size_text;
  std::string target;
  std::vector<std::size_t> containers;  // plan indices of items this one lies inside
  std::optional<std::string> note;
  std::size_t index = 0;  // position in the plan
  std::uint64_t bytes = 0;
  Tier tier = Tier::Regenerable;
  bool holds_review = false;  // a finding held for review lies inside it
};

struct ReviewRow {
  std::string size_text;
  std::string target;
  std::string reason;
};

using Row = std::variant<GroupRow, ItemRow, ReviewRow>;

// What a key asks of the checklist loop.
enum class Step { Continue, Finish, Cancel, Suspend };

// One frame's line.
using Line = term::Line;

class Picker {
 public:
  Picker(const clean::Plan& plan, const std::vector<const Finding*>& held,
         const term::PathShortener& shortener, const clean::Selection& selection);

  std::vector<Row> rows;
  std::set<std::size_t> ticked;
  std::size_t cursor = 0;
  std::size_t scroll = 0;

  Step handle(const term::KeyEvent& key);
  // The lines of one frame for a terminal of that size; adjusts `scroll`.
  std::vector<Line> frame(term::Size size);

  std::size_t item_rows() const;
  // Ticked, or inside a ticked item.
  std::size_t selected_items() const;
  std::uint64_t selected_bytes() const;
  bool inside_ticked(const ItemRow& row) const;

 private:
  std::vector<std::size_t> selectable() const;
  void move(long step);
  void move_to_end(bool last);
  void toggle();
  void all_or_none();
};

// Shows the checklist until Enter (the ticked plan indices) or a cancel
// (nothing). The terminal is restored on every way out.
Result<std::optional<std::set<std::size_t>>, OsError> run(Picker picker, const term::Painter& painter);

// "Kept for review (never cleaned):" and one line per held finding; empty
// when there are none.
std::string held_lines(const std::vector<const Finding*>& held, const term::Painter& painter,
                       const term::PathShortener& shortener);

// The text, or "…" and its tail: at most max(width, 16) characters.
std::string fit_tail(std::string_view text, std::size_t width);

}  // namespace sorvane::cli::pick
