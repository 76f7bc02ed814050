/*
 * Renders the text for each stage of a clean: the plan as a preview or before execution, a line
 * per processed item, and the closing summary. The functions only build strings; printing is left
 * to the caller. Small helpers such as group_of, size_cell and target_of fix how an item is
 * grouped and named, and the interactive checklist calls them too, so a change here shows up
 * there. Items and results are matched by position, and column widths are counted in code points,
 * not bytes.
 */
#include "report/clean_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/parse_int.h"
#include "base/printable.h"
#include "base/utf8.h"
#include "report/roots.h"
#include "report/scan_report.h"

namespace sorvane::cli::report {

namespace {

using term::NamedColor;
using term::TextStyle;

TextStyle bold_underline() {
  TextStyle s = term::style::bold();
  return s.with(term::Effect::Underline);
}
TextStyle bold_green() { return TextStyle::fg(NamedColor::Green).bolded(); }
TextStyle bold_green_underline() { return bold_green().with(term::Effect::Underline); }
TextStyle yellow() { return TextStyle::fg(NamedColor::Yellow); }
TextStyle red() { return TextStyle::fg(NamedColor::Red); }

// Describes an action still to come, while action_verb below is its counterpart for one that is
// done. Neither switch has a default; the return after it covers a value outside the enum.
std::string_view action_word(clean::ActionKind a) {
  switch (a) {
    case clean::ActionKind::WorktreeRemove: return "remove worktree";
    case clean::ActionKind::Command: return "run";
    case clean::ActionKind::Trash: return "move to Trash";
    case clean::ActionKind::Delete: return "delete forever";
  }
  return "";
}

std::string_view action_verb(clean::ActionKind a) {
  switch (a) {
    case clean::ActionKind::WorktreeRemove: return "removed";
    case clean::ActionKind::Command: return "ran";
    case clean::ActionKind::Trash: return "trashed";
    case clean::ActionKind::Delete: return "deleted";
  }
  return "";
}

// Decides whether the closing line of the plan says what becomes of files. Commands and worktree
// removals don't count.
bool moves_files(clean::ActionKind a) { return a == clean::ActionKind::Trash || a == clean::ActionKind::Delete; }

}  // namespace

// The option changes the title of the worktree category alone; the others keep their usual one.
std::string_view group_title(Category c, bool strip_artifacts) {
  if (c == Category::Worktrees && strip_artifacts) return "Artifacts inside dormant worktrees (worktrees kept)";
  return title_of(c);
}

// Members are plan indices in plan order, so callers can use them on any vector that runs parallel
// to plan.items. A category without items gives an empty list, which callers test to skip it.
PlanGroup group_of(const clean::Plan& plan, Category c) {
  PlanGroup g;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    if (plan.items[i].category != c) continue;
    g.members.push_back(i);
    g.bytes = saturating_add(g.bytes, plan.items[i].size_bytes);
  }
  return g;
}

std::string count_text(std::uint64_t n) { return term::thousands(n) + (n == 1 ? " item" : " items"); }

// The "≤" is one character but three bytes in UTF-8, so the width of this cell has to be measured
// with code_points().
std::string size_cell(const clean::PlanItem& item) {
  return (item.size_is_upper_bound ? "≤" : "") + term::human_bytes(item.size_bytes);
}

// Shortens only arguments that start with a slash, so a path inside an option such as --dir=/x is
// not shortened. Quoting is decided on the text as shown, after shortening, and applies only if it
// has a space, a double quote or a dollar sign: --all stays bare, while "My Files" is quoted.
std::string argv_display(std::string_view arg, const term::PathShortener& shortener) {
  std::string shown = arg.starts_with("/") ? shortener.shorten(arg) : printable(arg);
  if (shown.find_first_of(" \"$") != std::string::npos) return term::shell_quote(shown);
  return shown;
}

// What is named depends on the action: the item's path for a worktree, the command line joined by
// spaces for a command, and the list of paths joined by commas for files. For a command,
// item.paths is not shown.
std::string target_of(const clean::PlanItem& item, const term::PathShortener& shortener) {
  std::string out;
  switch (item.action) {
    case clean::ActionKind::WorktreeRemove: return shortener.shorten(item.path);
    case clean::ActionKind::Command:
      for (const auto& arg : item.command) {
        if (!out.empty()) out += ' ';
        out += argv_display(arg, shortener);
      }
      return out;
    case clean::ActionKind::Trash:
    case clean::ActionKind::Delete:
      for (const auto& p : item.paths) {
        if (!out.empty()) out += ", ";
        out += shortener.shorten(p);
      }
      return out;
  }
  return out;
}

// Collects one phrase per reason that held something back and appends them as a single line. With
// no such reason, out is left untouched and not even the label appears.
void held_back(std::string& out, const clean::Plan& plan, bool expensive, std::size_t only_patterns,
               const term::Painter& painter) {
  const clean::Excluded& x = plan.excluded;
  std::vector<std::string> parts;
  // The hint on how to include these items is dropped when expensive is set.
  if (x.tier.items > 0)
    parts.push_back(term::human_bytes(x.tier.bytes) + " costly to get back" +
                    (expensive ? "" : " (add --tier regenerable_expensive)"));
  if (x.review.items > 0)
    parts.push_back(fmt::format("{} REVIEW {} ({}) need review and are never cleaned", term::thousands(x.review.items),
                                x.review.items == 1 ? "item" : "items", term::human_bytes(x.review.bytes)));
  if (x.orphan.items > 0)
    parts.push_back(fmt::format("{} ORPHAN{} never cleaned", term::thousands(x.orphan.items), x.orphan.items == 1 ? "" : "s"));
  if (x.older_than.items > 0) parts.push_back(count_text(x.older_than.items) + " newer than --older-than or of unknown age");
  if (x.deselected.items > 0)
    parts.push_back(count_text(x.deselected.items) + " (" + term::human_bytes(x.deselected.bytes) + ") not selected");
  // Mentioned only if --only patterns were given, even when the plan has a count for it.
  if (only_patterns > 0 && x.only.items > 0) parts.push_back(count_text(x.only.items) + " not matched by --only");
  if (parts.empty()) return;
  std::string line;
  for (const auto& p : parts) {
    if (!line.empty()) line += painter.paint(" · ", term::style::dimmed());
    line += painter.paint(p, term::style::dimmed());
  }
  out += "  " + painter.paint("Held back:", term::style::dimmed()) + " " + line + "\n";
}

// Serves both the dry run and the listing before execution; options.executing switches the opening
// line, the wording of the total and the closing hint. Works in two passes, because the column
// widths must be known before the first row is written.
std::string render_plan(const clean::Plan& plan, const PlanTextOptions& options, const term::Painter& painter,
                        const term::PathShortener& shortener) {
  std::string out = "\n";
  if (!options.executing)
    out += "  " + painter.paint("Dry run.", term::style::bold()) + " " +
           painter.paint("Nothing will be changed.", term::style::dimmed()) + "\n";
  // An empty plan ends here, but the held-back line still follows so the user can see why nothing
  // was left to clean.
  if (plan.items.empty()) {
    out += "  " + painter.paint("✓", bold_green()) + " " +
           painter.paint("Nothing to clean with these options.", term::style::bold()) + "\n";
    held_back(out, plan, options.expensive, options.only_patterns, painter);
    return out;
  }

  // sizes and targets run parallel to plan.items and are read by plan index further down. The
  // widths span the whole plan, so the columns line up across categories.
  std::size_t size_width = 0;
  std::size_t action_width = 0;
  std::vector<std::string> sizes, targets;
  for (const auto& item : plan.items) {
    sizes.push_back(size_cell(item));
    targets.push_back(target_of(item, shortener));
    size_width = std::max(size_width, code_points(sizes.back()));
    action_width = std::max(action_width, code_points(action_word(item.action)));
  }

  for (Category c : kAllCategories) {
    auto [members, bytes] = group_of(plan, c);
    if (members.empty()) continue;
    out += "\n  " + painter.paint("──", term::style::dimmed()) + " " +
           painter.paint(group_title(c, options.strip_artifacts), bold_underline()) + "  " +
           painter.paint(count_text(members.size()) + " · " + term::human_bytes(bytes), term::style::dimmed()) + "\n";
    // One worktree removal in the group is enough to print the explanation, and it is printed once
    // per group, not per item.
    bool removes_worktrees = false;
    for (std::size_t i : members) removes_worktrees |= plan.items[i].action == clean::ActionKind::WorktreeRemove;
    if (removes_worktrees)
      out += "    " +
             painter.paint("each: git -C <main repo> worktree remove <path> (no --force), then git worktree prune; "
                           "branches are kept",
                           term::style::dimmed()) +
             "\n";
    for (std::size_t i : members) {
      const auto& item = plan.items[i];
      out += "    " + painter.paint(term::pad_right(term::tier_word(item.tier, term::TierWords::Plan), 6), term::tier_style(item.tier)) + "  " +
             term::pad_left(sizes[i], size_width) + "  " + term::pad_right(action_word(item.action), action_width) + "  " +
             path_cell(targets[i], painter) + "\n";
      // This tests the status, not the tier: the word at the start of the row comes from the tier,
      // and an item of another tier can still carry this status.
      if (item.status == Status::Review) {
        std::string project = item.project ? shortener.shorten(*item.project) : std::string();
        out += "    " + std::string(size_width + 10, ' ') + "  " +
               painter.paint("└ inside a REVIEW worktree (" + project + "); only this ignored folder goes",
                             term::style::dimmed()) +
               "\n";
      }
    }
  }

  // A single item with an upper bound makes the whole total one. An exact 3 GB and a "≤2 GB" item
  // read "up to 5 GB" if the plan's total is their sum.
  bool upper = false;
  bool files = false;
  for (const auto& item : plan.items) {
    upper |= item.size_is_upper_bound;
    files |= moves_files(item.action);
  }
  std::string amount = (upper ? "up to " : "") + term::human_bytes(plan.planned_bytes);
  std::string mode;
  // Left empty when no item trashes or deletes files, for example in a plan of commands only.
  if (files) mode = plan.permanent ? " · files are deleted permanently" : " · files go to the Trash";
  out += "\n  " + painter.paint(options.executing ? "Will reclaim" : "Would reclaim", term::style::bold()) + " " +
         painter.paint(amount, bold_underline()) + " " +
         painter.paint(fmt::format("({})", count_text(plan.items.size())), term::style::dimmed()) +
         painter.paint(mode, term::style::dimmed()) + "\n";
  held_back(out, plan, options.expensive, options.only_patterns, painter);
  if (!options.executing) out += "\n  " + painter.paint("Run again with --yes to do it.", term::style::bold()) + "\n";
  return out;
}

std::string render_header(std::size_t items, bool permanent, const term::Painter& painter) {
  return "\n  " + painter.paint("Cleaning", term::style::bold()) + " " +
         painter.paint(count_text(items) + " · " + (permanent ? "deleting permanently" : "moving files to the Trash") +
                           " · re-checking each item first",
                       term::style::dimmed()) +
         "\n";
}

// A finished item takes one line; a skipped or failed one takes a second line with the reason. The
// target comes from target_of(), so it reads the same as in the plan.
std::string item_lines(const clean::PlanItem& item, const clean::ItemResult& result, const term::Painter& painter,
                       const term::PathShortener& shortener) {
  const std::string target = target_of(item, shortener);
  // 26 columns, matching what stands before the target in the rows below: 4 + 1 for the mark + 2 +
  // 8 for the size + 2 + 7 for the verb + 2. The reason therefore starts right under the target;
  // changing one of those widths means changing this too.
  const std::string indent = "    " + std::string(20, ' ') + "  ";
  switch (result.outcome) {
    case clean::Outcome::Done:
      return "    " + painter.paint("✓", bold_green()) + "  " + term::pad_left(term::human_bytes(result.freed_bytes), 8) +
             "  " + term::pad_right(action_verb(item.action), 7) + "  " + path_cell(target, painter) + "\n";
    case clean::Outcome::Skipped:
      // The size column is filled with 8 blanks, since no freed amount is shown for this outcome.
      return "    " + painter.paint("↷", term::style::bold_yellow()) + "  " + std::string(8, ' ') + "  skipped  " +
             painter.paint(target, term::style::dimmed()) + "\n" + indent +
             painter.paint("└ " + printable(result.message), yellow()) + "\n";
    case clean::Outcome::Failed:
      return "    " + painter.paint("✗", term::style::bold_red()) + "  " + std::string(8, ' ') + "  " +
             term::pad_right("failed", 7) + "  " + target + "\n" + indent + painter.paint("└ " + printable(result.message), red()) +
             "\n";
  }
  return {};
}

// Tallies the results once, then adds the skipped, failed and Trash parts only where they apply.
// The items are needed just to learn which action a finished result belongs to.
std::string render_summary(const std::vector<clean::PlanItem>& items, const std::vector<clean::ItemResult>& results,
                           bool folder_trash, std::string_view log_path, const term::Painter& painter,
                           const term::PathShortener& shortener) {
  std::uint64_t freed = 0;
  std::uint64_t done = 0, skipped = 0, failed = 0;
  // Starts true and can only be turned false by a skipped result, so it means something only when
  // skipped is above zero.
  bool all_changed = true;
  bool trashed = false;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    // Freed bytes are added for any outcome, while the item count printed next to them covers
    // finished items only.
    freed = saturating_add(freed, r.freed_bytes);
    switch (r.outcome) {
      case clean::Outcome::Done:
        ++done;
        if (i < items.size() && items[i].action == clean::ActionKind::Trash) trashed = true;
        break;
      case clean::Outcome::Skipped:
        ++skipped;
        // Depends on the wording of the message: the short form is used only if each skip message
        // begins with this text. With two skips of which one has another reason, the line reads "2
        // skipped (reasons above)". Rewording the message where it is made would change the
        // summary.
        all_changed &= r.message.starts_with("changed since scan");
        break;
      case clean::Outcome::Failed: ++failed; break;
    }
  }
  std::string out = "\n  " + painter.paint("Reclaimed", term::style::bold()) + " " +
                    painter.paint(term::human_bytes(freed), bold_green_underline()) + " " +
                    painter.paint(fmt::format("({})", count_text(done)), term::style::dimmed());
  if (skipped > 0)
    out += " " + painter.paint("·", term::style::dimmed()) + " " +
           painter.paint(fmt::format("{} skipped", skipped) + (all_changed ? ": changed since scan" : " (reasons above)"),
                         yellow());
  if (failed > 0)
    out += " " + painter.paint("·", term::style::dimmed()) + " " +
           painter.paint(fmt::format("{} failed", failed), term::style::bold_red());
  out += "\n";
  // Shown once at least one item was really moved to the Trash; a skipped or failed one does not
  // bring it up.
  if (trashed)
    out += "  " +
           painter.paint(std::string("Trashed items are in ") +
                             (folder_trash ? "the SORVANE_TRASH_DIR folder" : "the Trash") +
                             "; empty it to free the space.",
                         term::style::dimmed()) +
           "\n";
  out += "  " + painter.paint("Action log: " + shortener.shorten(log_path), term::style::dimmed()) + "\n";
  return out;
}

// The message, if there is one, goes in bold before the fixed sentence on the same line.
std::string nothing_changed(const term::Painter& painter, std::optional<std::string_view> message) {
  std::string out = "\n  ";
  if (message) out += painter.paint(*message, term::style::bold()) + " ";
  return out + painter.paint("Nothing was changed.", term::style::dimmed()) + "\n";
}

}  // namespace sorvane::cli::report
