/*
 * Renders git worktrees as text, both as a section of the scan report and as a report of its own.
 * render_body writes the summary, the table, the stale records and the suggested commands, in that
 * order; render_table wraps it with the scanned roots and skipped folders, and handles a scan
 * without worktrees. The helpers work on pointers into the WorktreeScan, which must outlive the
 * call. profile_block is separate and reports timings and counters only.
 */
#include "report/worktrees_report.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/paths.h"
#include "base/printable.h"
#include "base/utf8.h"
#include "report/roots.h"
#include "report/scan_report.h"
#include "sorvane/git.h"

namespace sorvane::cli::report {
namespace {

using worktree::Worktree;
using worktree::WorktreeScan;

// A fixed limit that --top does not change; the remainder is given as a count.
constexpr std::size_t kStaleShown = 10;
// Counts worktrees looked at, not lines printed: one without a cleanup command still uses a place.
constexpr std::size_t kCommandsShown = 15;
constexpr std::size_t kBranchWidth = 28;
constexpr const char* kDash = "\xe2\x80\x93";  // en dash: nothing to show

term::TextStyle dim() { return term::style::dimmed(); }
term::TextStyle dim_italic() { return term::style::dimmed().with(term::Effect::Italic); }
term::TextStyle bold() { return term::style::bold(); }
term::TextStyle bold_in(term::TextStyle s) { return s.bolded(); }

// Largest first; equal sizes by path.
void sort_rows(std::vector<const Worktree*>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Worktree* a, const Worktree* b) {
    if (a->size != b->size) return a->size > b->size;
    return compare_paths(a->path, b->path) < 0;
  });
}

// Holds the cell texts before any painting, so widths can be measured first and colours added
// later.
struct Row {
  const Worktree* w;
  std::string size, artifacts, idle, branch, path;
};

Row cells(const Worktree& w, const term::PathShortener& shortener) {
  // Zero artifact bytes show as a dash and not as a zero size, and so do unknown idle days and a
  // missing branch.
  Row r{&w, term::human_bytes(w.size), w.artifact_bytes == 0 ? kDash : term::human_bytes(w.artifact_bytes),
        w.idle_days ? fmt::format("{}d", *w.idle_days) : kDash,
        term::truncate(w.branch ? printable(*w.branch) : kDash, kBranchWidth), shortener.shorten(w.path)};
  return r;
}

// Takes the list by value because it sorts it; the caller's order is not touched.
void render_table_rows(std::string& out, std::vector<const Worktree*> rows, const WorktreeTableOptions& options,
                       const term::Painter& p, const term::PathShortener& shortener) {
  sort_rows(rows);
  const std::size_t shown = std::min(options.top, rows.size());
  // Returns before the header, so --top 0 prints neither an empty table nor the line about further
  // rows.
  if (shown == 0) return;

  std::vector<Row> table;
  table.reserve(shown);
  // Starting widths are the lengths of SIZE, ARTIFACTS, IDLE and BRANCH. Only rows that will be
  // shown can widen a column, so a long branch below the cut has no effect.
  std::size_t w_size = 4, w_art = 9, w_idle = 4, w_branch = 6;
  for (std::size_t i = 0; i < shown; ++i) {
    table.push_back(cells(*rows[i], shortener));
    const Row& r = table.back();
    w_size = std::max(w_size, code_points(r.size));
    w_art = std::max(w_art, code_points(r.artifacts));
    w_idle = std::max(w_idle, code_points(r.idle));
    w_branch = std::max(w_branch, code_points(r.branch));
  }

  out += "\n";
  out += "  " +
         p.paint(fmt::format("{}  {}  {}  {}  {}  PATH", term::pad_right("STATUS", 9), term::pad_left("SIZE", w_size),
                             term::pad_left("ARTIFACTS", w_art), term::pad_left("IDLE", w_idle),
                             term::pad_right("BRANCH", w_branch)),
                 dim()) +
         "\n";

  for (const Row& r : table) {
    const Worktree& w = *r.w;
    const bool active = w.status == Status::Active;
    // Padding is done on plain text. Painted text carries extra characters that would be counted
    // and would shift the columns.
    const std::string size = term::pad_left(r.size, w_size);
    const std::string art = term::pad_left(r.artifacts, w_art);
    const std::string idle = term::pad_left(r.idle, w_idle);
    const std::string branch = term::pad_right(r.branch, w_branch);
    std::string size_cell, art_cell, branch_cell;
    // Active rows are dimmed throughout apart from the status cell, so idle ones stand out when
    // --all lists both.
    if (active) {
      size_cell = p.paint(size, dim());
      art_cell = p.paint(art, dim());
      branch_cell = p.paint(branch, dim());
    } else {
      // Colour marks only sizes that can be reclaimed by removing the worktree; review and orphan
      // rows keep a plain size.
      size_cell = w.status == Status::Removable ? p.paint(size, term::tier_style(Tier::Regenerable)) : size;
      art_cell = p.paint(art, w.artifact_bytes == 0 ? dim() : term::style::cyan());
      branch_cell = branch;
    }
    out += fmt::format("  {}  {}  {}  {}  {}  {}\n", term::status_cell(w.status, p), size_cell, art_cell,
                       p.paint(idle, dim()), branch_cell,
                       path_cell(r.path, p, active ? Dim::Whole : Dim::Folder));
    // Nine blanks stand for the STATUS column, so the reason starts under SIZE.
    if ((w.status == Status::Review || w.status == Status::Orphan) && !w.reason.empty())
      out += "  " + std::string(9, ' ') + "  " + p.paint("\xe2\x94\x94 " + printable(w.reason), dim_italic()) + "\n";
  }
  // With 25 rows and --top 20 this reports 5 more. The comparison also keeps the unsigned
  // subtraction from wrapping.
  if (rows.size() > options.top)
    out += "  " + p.paint(fmt::format("\xe2\x80\xa6 {} more (use --top N)", term::thousands(rows.size() - options.top)),
                          dim()) +
           "\n";
}

void render_stale(std::string& out, const WorktreeScan& scan, const term::Painter& p,
                  const term::PathShortener& shortener) {
  const auto& stale = scan.stale;
  // No heading is written when there are no stale records.
  if (stale.empty()) return;
  out += "\n";
  const std::string title = stale.size() == 1
                                ? std::string("1 stale worktree record points at a deleted folder")
                                : term::thousands(stale.size()) + " stale worktree records point at deleted folders";
  out += "  " + p.paint(title, bold()) + "  " + p.paint("harmless; `git worktree prune` clears them", dim()) + "\n";
  // Records keep the order of the scan. With 12 of them, ten are listed and the line below says 2
  // more.
  for (std::size_t i = 0; i < stale.size() && i < kStaleShown; ++i)
    out += "    " + shortener.shorten(stale[i].repo) + "  " + p.paint("\xe2\x86\x92", dim()) + "  " +
           p.paint(shortener.shorten(stale[i].missing_path), dim()) + "\n";
  if (stale.size() > kStaleShown)
    out += "    " + p.paint(fmt::format("\xe2\x80\xa6 {} more", stale.size() - kStaleShown), dim()) + "\n";
}

void render_commands(std::string& out, std::vector<const Worktree*> removable, const term::Painter& p) {
  if (removable.empty()) return;
  // Same order as the table, so the first commands free the most space. The list is a copy, which
  // leaves the caller's order alone.
  sort_rows(removable);
  out += "\n";
  out += "  " + p.paint("Suggested cleanup for REMOVABLE worktrees", bold()) + "  " +
         p.paint("review, then run yourself", dim()) + "\n";
  for (std::size_t i = 0; i < removable.size() && i < kCommandsShown; ++i) {
    const auto argv = removable[i]->cleanup_command();
    // A worktree may have no command to offer; it is passed over without a line.
    if (!argv) continue;
    std::string line;
    for (const auto& arg : *argv) {
      if (!line.empty()) line += ' ';
      line += arg.starts_with('/') ? term::shell_quote(arg) : p.paint(arg, dim());
    }
    out += "    " + line + "\n";
  }
  // The number left out is counted over all removable worktrees: 18 of them give 3 more.
  if (removable.size() > kCommandsShown)
    out += "    " +
           p.paint(fmt::format("\xe2\x80\xa6 {} more (see --json for every command)", removable.size() - kCommandsShown),
                   dim()) +
           "\n";
  out += "    " +
         p.paint("Removing a worktree keeps its branch; delete merged branches with `git branch -d`.", dim()) + "\n";
}

}  // namespace

// The table follows --all and --top, but the totals, the stale records and the commands always
// describe the whole scan. A command can therefore be suggested for a worktree that --top cut from
// the table.
void render_body(std::string& out, const WorktreeScan& scan, const WorktreeTableOptions& options,
                 const term::Painter& p, const term::PathShortener& shortener) {
  const std::size_t n = scan.worktrees.size();
  const auto dormant = scan.dormant();
  const auto removable = scan.removable();

  out += "\n";
  // This branch is also taken for a scan with no worktrees at all, which would read as "All 0
  // worktrees were used"; both callers test for that case first.
  if (dormant.empty()) {
    out += "  " + p.paint("\xe2\x9c\x93", bold_in(term::TextStyle::fg(term::NamedColor::Green))) + " " +
           p.paint(fmt::format("No dormant worktrees. All {} used in the last {} days.",
                               counted(n, "worktree was", "worktrees were"), options.days),
                   bold()) +
           "\n";
  } else {
    out += "  " + p.paint(counted(dormant.size(), "dormant worktree", "dormant worktrees"), bold()) + " " +
           p.paint(dormant.size() == 1 ? "is" : "are", bold()) + " holding " +
           p.paint(term::human_bytes(scan.dormant_bytes()), term::style::bold().with(term::Effect::Underline)) + "  " +
           p.paint(fmt::format("of {} found \xc2\xb7 idle {}+ days", n, options.days), dim()) + "\n";
    out += "\n";
    const std::string safe = term::human_bytes(scan.removable_bytes());
    const std::string strip = term::human_bytes(scan.dormant_artifact_bytes());
    // Both amounts share one width, so their labels start in the same column.
    const std::size_t w = std::max(code_points(safe), code_points(strip));
    out += "    " + p.paint(term::pad_left(safe, w), bold_in(term::tier_style(Tier::Regenerable))) + "  " +
           term::pad_right("safe to remove now", 26) + "  " +
           p.paint(term::thousands(removable.size()) + " clean, merged or pushed", dim()) + "\n";
    out += "    " + p.paint(term::pad_left(strip, w), bold_in(term::style::cyan())) + "  " +
           term::pad_right("build & dependency output", 26) + "  " +
           p.paint("strippable even from worktrees you keep", dim()) + "\n";
  }

  std::vector<const Worktree*> rows;
  // Pointers to all worktrees are collected in scan order here; sorting is left to the table.
  if (options.all) {
    for (const auto& w : scan.worktrees) rows.push_back(&w);
  } else {
    rows = dormant;
  }
  render_table_rows(out, std::move(rows), options, p, shortener);
  // Written even when nothing is dormant, since stale records are independent of the table.
  render_stale(out, scan, p, shortener);
  render_commands(out, removable, p);
}

std::string render_table(const WorktreeScan& scan, const WorktreeTableOptions& options, const term::Painter& p,
                         const term::PathShortener& shortener) {
  // Needed in both outcomes: by the message for an empty scan and by the closing line.
  const std::string label = roots_label(scan.roots, shortener);
  std::string out;
  if (!scan.worktrees.empty()) {
    render_body(out, scan, options, p, shortener);
  } else {
    out += "\n";
    out += "  No git worktrees found under " + p.paint(label, bold()) + ".\n";
    out += "  " + p.paint("Try pointing it at your code folder:  sorvane worktrees ~/code", dim()) + "\n";
  }
  // The closing lines follow either branch, so an empty result still tells which folders were
  // searched and how many were visited.
  out += "\n";
  out += "  " +
         p.paint(fmt::format("Scanned {} under {} in {:.1f}s. Nothing was changed.",
                             counted(scan.stats.folders, "folder", "folders"), label, term::seconds(scan.elapsed)),
                 dim()) +
         "\n";
  // Collecting the parts first puts the separator only between them; with one kind of skip there
  // is none, and with no skips no line is written.
  std::vector<std::string> parts;
  if (scan.stats.permission_denied != 0)
    parts.push_back(counted(scan.stats.permission_denied, "folder", "folders") + " skipped: permission denied");
  if (scan.stats.other_errors != 0)
    parts.push_back(counted(scan.stats.other_errors, "folder", "folders") + " skipped: unreadable");
  if (!parts.empty()) {
    std::string joined;
    for (const auto& part : parts) joined += (joined.empty() ? "" : " \xc2\xb7 ") + part;
    out += "  " + p.paint(joined, dim_italic()) + "\n";
  }
  return out;
}

// Lists the phases in the order they were recorded. The total is the elapsed time of the scan
// itself, not the sum of the phases.
std::string profile_block(const WorktreeScan& scan, const term::Painter& p) {
  std::string list;
  std::optional<Phase> previous;
  for (const auto& t : scan.timings) {
    // The first entry has no separator before it. Size directly after Git is joined by a parallel
    // sign, any other pair by a dot.
    if (previous)
      list += p.paint(*previous == Phase::Git && t.phase == Phase::Size ? " \xe2\x88\xa5 " : " \xc2\xb7 ", dim());
    list += std::string(phase_text(t.phase)) + " " + p.paint(fmt::format("{:.2f}s", term::seconds(t.elapsed)), bold());
    previous = t.phase;
  }
  std::string out = fmt::format("{} {} {} total {}\n", p.paint("profile", bold_in(term::TextStyle::fg(term::NamedColor::Magenta))),
                                list, p.paint("\xc2\xb7", dim()), p.paint(fmt::format("{:.2f}s", term::seconds(scan.elapsed)), bold()));
  out += p.paint(fmt::format("        {} \xc2\xb7 {} \xc2\xb7 {} git calls on {} threads \xc2\xb7 {} gh calls \xc2\xb7 {} "
                             "size read errors",
                             counted(scan.stats.folders, "folder", "folders"),
                             counted(scan.worktrees.size(), "worktree", "worktrees"), term::thousands(scan.git_calls),
                             git::default_concurrency(), term::thousands(scan.gh_calls), term::thousands(scan.size_errors)),
                 dim()) +
         "\n";
  return out;
}

}  // namespace sorvane::cli::report
