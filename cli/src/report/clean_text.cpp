#include "report/clean_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/parse_int.h"
#include "base/printable.h"
#include "base/utf8.h"
#include "report/roots.h"
#include "report/scan_report.h"

namespace sorvane::cli::clean {

namespace {

using ui::NamedColor;
using ui::TextStyle;

TextStyle bold_underline() {
  TextStyle s = ui::style::bold();
  return s.with(ui::Effect::Underline);
}
TextStyle bold_green() { return TextStyle::fg(NamedColor::Green).bolded(); }
TextStyle bold_green_underline() { return bold_green().with(ui::Effect::Underline); }
TextStyle yellow() { return TextStyle::fg(NamedColor::Yellow); }
TextStyle red() { return TextStyle::fg(NamedColor::Red); }

std::string_view action_word(engine::ActionKind a) {
  switch (a) {
    case engine::ActionKind::WorktreeRemove: return "remove worktree";
    case engine::ActionKind::Command: return "run";
    case engine::ActionKind::Trash: return "move to Trash";
    case engine::ActionKind::Delete: return "delete forever";
  }
  return "";
}

std::string_view action_verb(engine::ActionKind a) {
  switch (a) {
    case engine::ActionKind::WorktreeRemove: return "removed";
    case engine::ActionKind::Command: return "ran";
    case engine::ActionKind::Trash: return "trashed";
    case engine::ActionKind::Delete: return "deleted";
  }
  return "";
}

bool moves_files(engine::ActionKind a) { return a == engine::ActionKind::Trash || a == engine::ActionKind::Delete; }

}  // namespace

std::string_view group_title(Category c, bool strip_artifacts) {
  if (c == Category::Worktrees && strip_artifacts) return "Artifacts inside dormant worktrees (worktrees kept)";
  return scan::title_of(c);
}

PlanGroup group_of(const engine::Plan& plan, Category c) {
  PlanGroup g;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    if (plan.items[i].category != c) continue;
    g.members.push_back(i);
    g.bytes = saturating_add(g.bytes, plan.items[i].size_bytes);
  }
  return g;
}

std::string count_text(std::uint64_t n) { return ui::thousands(n) + (n == 1 ? " item" : " items"); }

std::string size_cell(const engine::PlanItem& item) {
  return (item.size_is_upper_bound ? "≤" : "") + ui::human_bytes(item.size_bytes);
}

std::string argv_display(std::string_view arg, const ui::PathShortener& shortener) {
  std::string shown = arg.starts_with("/") ? shortener.shorten(arg) : printable(arg);
  if (shown.find_first_of(" \"$") != std::string::npos) return ui::shell_quote(shown);
  return shown;
}

std::string target_of(const engine::PlanItem& item, const ui::PathShortener& shortener) {
  std::string out;
  switch (item.action) {
    case engine::ActionKind::WorktreeRemove: return shortener.shorten(item.path);
    case engine::ActionKind::Command:
      for (const auto& arg : item.command) {
        if (!out.empty()) out += ' ';
        out += argv_display(arg, shortener);
      }
      return out;
    case engine::ActionKind::Trash:
    case engine::ActionKind::Delete:
      for (const auto& p : item.paths) {
        if (!out.empty()) out += ", ";
        out += shortener.shorten(p);
      }
      return out;
  }
  return out;
}

void held_back(std::string& out, const engine::Plan& plan, bool expensive, std::size_t only_patterns,
               const ui::Painter& painter) {
  const engine::Excluded& x = plan.excluded;
  std::vector<std::string> parts;
  if (x.tier.items > 0)
    parts.push_back(ui::human_bytes(x.tier.bytes) + " costly to get back" +
                    (expensive ? "" : " (add --tier regenerable_expensive)"));
  if (x.review.items > 0)
    parts.push_back(fmt::format("{} REVIEW {} ({}) need review and are never cleaned", ui::thousands(x.review.items),
                                x.review.items == 1 ? "item" : "items", ui::human_bytes(x.review.bytes)));
  if (x.orphan.items > 0)
    parts.push_back(fmt::format("{} ORPHAN{} never cleaned", ui::thousands(x.orphan.items), x.orphan.items == 1 ? "" : "s"));
  if (x.older_than.items > 0) parts.push_back(count_text(x.older_than.items) + " newer than --older-than or of unknown age");
  if (x.deselected.items > 0)
    parts.push_back(count_text(x.deselected.items) + " (" + ui::human_bytes(x.deselected.bytes) + ") not selected");
  if (only_patterns > 0 && x.only.items > 0) parts.push_back(count_text(x.only.items) + " not matched by --only");
  if (parts.empty()) return;
  std::string line;
  for (const auto& p : parts) {
    if (!line.empty()) line += painter.paint(" · ", ui::style::dimmed());
    line += painter.paint(p, ui::style::dimmed());
  }
  out += "  " + painter.paint("Held back:", ui::style::dimmed()) + " " + line + "\n";
}

std::string render_plan(const engine::Plan& plan, const PlanTextOptions& options, const ui::Painter& painter,
                        const ui::PathShortener& shortener) {
  std::string out = "\n";
  if (!options.executing)
    out += "  " + painter.paint("Dry run.", ui::style::bold()) + " " +
           painter.paint("Nothing will be changed.", ui::style::dimmed()) + "\n";
  if (plan.items.empty()) {
    out += "  " + painter.paint("✓", bold_green()) + " " +
           painter.paint("Nothing to clean with these options.", ui::style::bold()) + "\n";
    held_back(out, plan, options.expensive, options.only_patterns, painter);
    return out;
  }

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
    out += "\n  " + painter.paint("──", ui::style::dimmed()) + " " +
           painter.paint(group_title(c, options.strip_artifacts), bold_underline()) + "  " +
           painter.paint(count_text(members.size()) + " · " + ui::human_bytes(bytes), ui::style::dimmed()) + "\n";
    bool removes_worktrees = false;
    for (std::size_t i : members) removes_worktrees |= plan.items[i].action == engine::ActionKind::WorktreeRemove;
    if (removes_worktrees)
      out += "    " +
             painter.paint("each: git -C <main repo> worktree remove <path> (no --force), then git worktree prune; "
                           "branches are kept",
                           ui::style::dimmed()) +
             "\n";
    for (std::size_t i : members) {
      const auto& item = plan.items[i];
      out += "    " + painter.paint(ui::pad_right(ui::tier_word(item.tier, ui::TierWords::Plan), 6), ui::tier_style(item.tier)) + "  " +
             ui::pad_left(sizes[i], size_width) + "  " + ui::pad_right(action_word(item.action), action_width) + "  " +
             worktrees::path_cell(targets[i], painter) + "\n";
      if (item.status == Status::Review) {
        std::string project = item.project ? shortener.shorten(*item.project) : std::string();
        out += "    " + std::string(size_width + 10, ' ') + "  " +
               painter.paint("└ inside a REVIEW worktree (" + project + "); only this ignored folder goes",
                             ui::style::dimmed()) +
               "\n";
      }
    }
  }

  bool upper = false;
  bool files = false;
  for (const auto& item : plan.items) {
    upper |= item.size_is_upper_bound;
    files |= moves_files(item.action);
  }
  std::string amount = (upper ? "up to " : "") + ui::human_bytes(plan.planned_bytes);
  std::string mode;
  if (files) mode = plan.permanent ? " · files are deleted permanently" : " · files go to the Trash";
  out += "\n  " + painter.paint(options.executing ? "Will reclaim" : "Would reclaim", ui::style::bold()) + " " +
         painter.paint(amount, bold_underline()) + " " +
         painter.paint(fmt::format("({})", count_text(plan.items.size())), ui::style::dimmed()) +
         painter.paint(mode, ui::style::dimmed()) + "\n";
  held_back(out, plan, options.expensive, options.only_patterns, painter);
  if (!options.executing) out += "\n  " + painter.paint("Run again with --yes to do it.", ui::style::bold()) + "\n";
  return out;
}

std::string render_header(std::size_t items, bool permanent, const ui::Painter& painter) {
  return "\n  " + painter.paint("Cleaning", ui::style::bold()) + " " +
         painter.paint(count_text(items) + " · " + (permanent ? "deleting permanently" : "moving files to the Trash") +
                           " · re-checking each item first",
                       ui::style::dimmed()) +
         "\n";
}

std::string item_lines(const engine::PlanItem& item, const engine::ItemResult& result, const ui::Painter& painter,
                       const ui::PathShortener& shortener) {
  const std::string target = target_of(item, shortener);
  const std::string indent = "    " + std::string(20, ' ') + "  ";
  switch (result.outcome) {
    case engine::Outcome::Done:
      return "    " + painter.paint("✓", bold_green()) + "  " + ui::pad_left(ui::human_bytes(result.freed_bytes), 8) +
             "  " + ui::pad_right(action_verb(item.action), 7) + "  " + worktrees::path_cell(target, painter) + "\n";
    case engine::Outcome::Skipped:
      return "    " + painter.paint("↷", ui::style::bold_yellow()) + "  " + std::string(8, ' ') + "  skipped  " +
             painter.paint(target, ui::style::dimmed()) + "\n" + indent +
             painter.paint("└ " + printable(result.message), yellow()) + "\n";
    case engine::Outcome::Failed:
      return "    " + painter.paint("✗", ui::style::bold_red()) + "  " + std::string(8, ' ') + "  " +
             ui::pad_right("failed", 7) + "  " + target + "\n" + indent + painter.paint("└ " + printable(result.message), red()) +
             "\n";
  }
  return {};
}

std::string render_summary(const std::vector<engine::PlanItem>& items, const std::vector<engine::ItemResult>& results,
                           bool folder_trash, std::string_view log_path, const ui::Painter& painter,
                           const ui::PathShortener& shortener) {
  std::uint64_t freed = 0;
  std::uint64_t done = 0, skipped = 0, failed = 0;
  bool all_changed = true;
  bool trashed = false;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    freed = saturating_add(freed, r.freed_bytes);
    switch (r.outcome) {
      case engine::Outcome::Done:
        ++done;
        if (i < items.size() && items[i].action == engine::ActionKind::Trash) trashed = true;
        break;
      case engine::Outcome::Skipped:
        ++skipped;
        all_changed &= r.message.starts_with("changed since scan");
        break;
      case engine::Outcome::Failed: ++failed; break;
    }
  }
  std::string out = "\n  " + painter.paint("Reclaimed", ui::style::bold()) + " " +
                    painter.paint(ui::human_bytes(freed), bold_green_underline()) + " " +
                    painter.paint(fmt::format("({})", count_text(done)), ui::style::dimmed());
  if (skipped > 0)
    out += " " + painter.paint("·", ui::style::dimmed()) + " " +
           painter.paint(fmt::format("{} skipped", skipped) + (all_changed ? ": changed since scan" : " (reasons above)"),
                         yellow());
  if (failed > 0)
    out += " " + painter.paint("·", ui::style::dimmed()) + " " +
           painter.paint(fmt::format("{} failed", failed), ui::style::bold_red());
  out += "\n";
  if (trashed)
    out += "  " +
           painter.paint(std::string("Trashed items are in ") +
                             (folder_trash ? "the SORVANE_TRASH_DIR folder" : "the Trash") +
                             "; empty it to free the space.",
                         ui::style::dimmed()) +
           "\n";
  out += "  " + painter.paint("Action log: " + shortener.shorten(log_path), ui::style::dimmed()) + "\n";
  return out;
}

std::string nothing_changed(const ui::Painter& painter, std::optional<std::string_view> message) {
  std::string out = "\n  ";
  if (message) out += painter.paint(*message, ui::style::bold()) + " ";
  return out + painter.paint("Nothing was changed.", ui::style::dimmed()) + "\n";
}

}  // namespace sorvane::cli::clean
