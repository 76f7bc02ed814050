#pragma once
// The text report of `sorvane scan`: headline, tier totals, one section per
// category and the footer. Pure functions of what the scan returned, so the
// report can be built from a hand-made Report as well as from a real scan.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "sorvane/model.h"
#include "term/ui.h"

namespace sorvane {
struct ScanRun;
}

namespace sorvane::cli::report {

// "Git worktrees", "Project build & dependency output", "AI models", ...
std::string_view title_of(Category c);

// What the report reads of one scan.
struct ReportInput {
  struct RunState {
    Category category;
    bool failed = false;
  };

  const Report& report;
  std::vector<RunState> runs;  // one per detector
  std::chrono::nanoseconds elapsed{0};
  // Folders the discovery walk visited; 0 without a project scan.
  std::uint64_t folders_visited = 0;
  // Appends the body of the "Git worktrees" section; empty when the project
  // scan is absent or found no worktree.
  std::function<void(std::string&)> worktrees_body;
  // Read once per section for the idle days of findings without "idle_days".
  std::function<std::int64_t()> clock;
};

std::string render_report(const ReportInput& in, const ScanArgs& args, const term::Painter& painter,
                          const term::PathShortener& shortener);

// Builds the input from a finished scan and renders it.
std::string render(const ScanRun& run, const ScanArgs& args, const term::Painter& painter,
                   const term::PathShortener& shortener);

// One empty line and "  ── Title  {size} idle in {n} items of {total}".
void section_title(std::string& out, Category c, const std::vector<const Finding*>& findings,
                   const term::Painter& painter);

void footer(std::string& out, const Report& report, std::uint64_t folders_visited,
            std::chrono::nanoseconds elapsed, const term::Painter& painter, const term::PathShortener& shortener);

// "1 folder", "2 folders", "1,000 folders".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

}  // namespace sorvane::cli::report
