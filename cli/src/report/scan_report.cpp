/*
 * Builds the text report of a scan as one string, top to bottom. render adapts a finished scan
 * into a ReportInput and hands it to render_report, which appends the headline, the tier totals,
 * the category sections and the footer. Worktrees are drawn through a callback, so render_report
 * needs no project scan of its own; other categories go to generic_section. Helpers append to the
 * same output string, so the order of the calls is the order on screen.
 */
#include "report/scan_report.h"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "base/parse_int.h"
#include "base/rfc3339.h"
#include "base/utf8.h"
#include "report/scan_table.h"
#include "report/worktrees_report.h"
#include "sorvane/detectors.h"
#include "sorvane/projects/scan.h"

namespace sorvane::cli::report {

namespace {


// Picks one of three openings from the artifact findings alone: removable ones give a project
// count and a size, artifacts that are all in another state give the green check line, and no
// artifacts at all give the last text.
void headline(std::string& out, const Report& report, std::uint64_t days, const term::Painter& painter) {
  std::set<std::string> projects;
  std::uint64_t bytes = 0;
  bool any_artifact = false;
  for (const auto& f : report.findings) {
    if (f.category != Category::Artifacts) continue;
    any_artifact = true;
    if (f.status != Status::Removable) continue;
    auto it = f.details.find("project");
    // A set counts each project once however many folders it holds. Findings without a text
    // "project" share the empty name, so together they add one project.
    projects.insert(it != f.details.end() && it->is_string() ? it->get<std::string>() : std::string());
    bytes = saturating_add(bytes, f.size_bytes);
  }
  if (!projects.empty()) {
    const std::size_t n = projects.size();
    out += "  " + painter.paint(counted(n, "project", "projects"), term::style::bold()) +
           fmt::format(" untouched for {}+ days {} holding ", days, n == 1 ? "is" : "are") +
           painter.paint(term::human_bytes(bytes), term::style::bold().with(term::Effect::Underline)) +
           " of dependencies and build output.\n";
  } else if (any_artifact) {
    out += "  " + painter.paint("✓", term::TextStyle::fg(term::NamedColor::Green).bolded()) + " " +
           painter.paint(fmt::format("No project idle for {}+ days is holding dependencies or build output.", days),
                         term::style::bold()) +
           "\n";
  } else {
    out += "  " + painter.paint("No git-ignored dependencies or build output found in your projects.", term::style::bold()) +
           "\n";
  }
}

void tier_totals(std::string& out, const Summary& summary, const term::Painter& painter) {
  struct Line {
    std::uint64_t bytes;
    const char* label;
    const char* description;
    term::TextStyle style;
  };
  auto reclaimable = term::tier_style(Tier::Regenerable);
  // Same colour as the regenerable line below, set apart by bold.
  reclaimable.bold = true;
  const std::array<Line, 4> lines = {{
      {summary.reclaimable_bytes, "reclaimable now", "REMOVABLE items in every section", reclaimable},
      {summary.tier_total(Tier::Regenerable), "regenerable", "cheap to rebuild (build output, caches, merged worktrees)",
       term::tier_style(Tier::Regenerable)},
      {summary.tier_total(Tier::RegenerableExpensive), "regenerable_expensive",
       "costly to get back (dependencies to re-download)", term::tier_style(Tier::RegenerableExpensive)},
      {summary.tier_total(Tier::Review), "review", "a human should look first", term::tier_style(Tier::Review)},
  }};
  std::size_t width = 0;
  // The widest size must be known before the first line is written, so that all four align on the
  // right. Padding comes before painting, because colour codes would otherwise count as width.
  for (const auto& l : lines) width = std::max(width, code_points(term::human_bytes(l.bytes)));
  for (const auto& l : lines)
    out += "    " + painter.paint(term::pad_left(term::human_bytes(l.bytes), width), l.style) + "  " +
           term::pad_right(l.label, 22) + "  " + painter.paint(l.description, term::style::dimmed()) + "\n";
  out += "    " + painter.paint("Tier totals cover every idle item; each byte is counted once.", term::style::dimmed()) +
         "\n";
}

}  // namespace

std::string_view title_of(Category c) {
  switch (c) {
    case Category::Worktrees: return "Git worktrees";
    case Category::Artifacts: return "Project build & dependency output";
    case Category::AiModels: return "AI models";
    case Category::Xcode: return "Xcode";
    case Category::PackageCaches: return "Package caches";
    case Category::Containers: return "Containers";
    case Category::Editors: return "Editor caches";
    case Category::Android: return "Android";
  }
  // Reached only by a value outside the enumeration. The switch has no default, which lets
  // compilers warn when a new category lacks a title.
  return "";
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return term::thousands(n) + " " + std::string(n == 1 ? one : many);
}

void section_title(std::string& out, Category c, const std::vector<const Finding*>& findings,
                   const term::Painter& painter) {
  // Active findings are left out of the size and the first count but stay in the final total:
  // sizes 10 and 20 idle plus one active finding read as 30 bytes idle in 2 items of 3.
  std::uint64_t idle_bytes = 0, idle = 0;
  for (const auto* f : findings) {
    if (f->status == Status::Active) continue;
    idle_bytes = saturating_add(idle_bytes, f->size_bytes);
    ++idle;
  }
  const auto dim = term::style::dimmed();
  out += "\n  " + painter.paint("──", dim) + " " +
         painter.paint(title_of(c), term::style::bold().with(term::Effect::Underline)) + "  " +
         painter.paint(fmt::format("{} idle in {} of {}", term::human_bytes(idle_bytes), counted(idle, "item", "items"),
                                   term::thousands(findings.size())),
                       dim) +
         "\n";
}

void footer(std::string& out, const Report& report, std::uint64_t folders_visited, std::chrono::nanoseconds elapsed,
            const term::Painter& painter, const term::PathShortener& shortener) {
  std::string roots;
  for (const auto& r : report.scanned_roots) {
    if (!roots.empty()) roots += ", ";
    roots += shortener.shorten(r);
  }
  out += "\n  " +
         painter.paint(fmt::format("Scanned {} under {} in {:.1f}s. Nothing was changed.",
                                   counted(folders_visited, "folder", "folders"), roots, term::seconds(elapsed)),
                       term::style::dimmed()) +
         "\n";
  const auto& skipped = report.skipped;
  // The skipped line appears only when something was skipped; a clean scan ends with the line
  // above.
  if (skipped.permission_denied == 0 && skipped.other_errors == 0) return;
  std::string parts;
  if (skipped.permission_denied > 0)
    parts += counted(skipped.permission_denied, "folder", "folders") + " skipped: permission denied";
  if (skipped.other_errors > 0) {
    // The separator is needed only when both kinds of skip occurred.
    if (!parts.empty()) parts += " · ";
    parts += counted(skipped.other_errors, "folder", "folders") + " skipped: unreadable";
  }
  out += "  " + painter.paint(parts, term::style::dimmed().with(term::Effect::Italic)) + "\n";
}

std::string render_report(const ReportInput& in, const ScanArgs& args, const term::Painter& painter,
                          const term::PathShortener& shortener) {
  const Report& report = in.report;
  std::string out = "\n";
  headline(out, report, args.days, painter);
  out += "\n";
  tier_totals(out, report.summary, painter);

  for (Category c : kAllCategories) {
    // A category gets a section only if at least one of its detectors finished without error. A
    // failed one is left out entirely, so the report does not present missing results as an empty
    // section.
    bool ran = std::any_of(in.runs.begin(), in.runs.end(),
                           [c](const ReportInput::RunState& r) { return r.category == c && !r.failed; });
    if (!ran) continue;
    std::vector<const Finding*> findings;
    for (const auto& f : report.findings)
      if (f.category == c) findings.push_back(&f);
    if (c == Category::Worktrees) {
      // The test comes before the title, so no heading is left standing without a body. Unlike the
      // other categories, this one depends on the callback and not on the number of findings.
      if (!in.worktrees_body) continue;
      section_title(out, c, findings, painter);
      in.worktrees_body(out);
      continue;
    }
    if (findings.empty()) continue;
    section_title(out, c, findings, painter);
    // Read once per section, so every row of one table measures its idle days from the same
    // moment. A caller can set the clock to get repeatable output.
    const std::int64_t now = in.clock ? in.clock() : now_secs();
    generic_section(out, findings, args, now, painter, shortener);
  }

  footer(out, report, in.folders_visited, in.elapsed, painter, shortener);
  return out;
}

std::string render(const ScanRun& run, const ScanArgs& args, const term::Painter& painter,
                   const term::PathShortener& shortener) {
  // The values follow the field order of ReportInput, so a new field there must be matched here.
  // The report is held by reference, not copied, and run must outlive this input.
  ReportInput in{run.report, {}, run.elapsed, 0, {}, {}};
  for (const auto& r : run.runs) in.runs.push_back({r.category, r.error.has_value()});
  if (run.scan) {
    in.folders_visited = run.scan->worktree_scan.stats.folders;
    if (!run.scan->worktree_scan.worktrees.empty()) {
      // The lambda captures local names by reference, which holds because render_report calls it
      // before this function returns. It must not be stored for later use.
      in.worktrees_body = [&](std::string& out) {
        render_body(out, run.scan->worktree_scan, {args.days, args.top, args.all}, painter, shortener);
      };
    }
  }
  return render_report(in, args, painter, shortener);
}

}  // namespace sorvane::cli::report
