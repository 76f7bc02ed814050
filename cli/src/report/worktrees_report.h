#pragma once
// The text report of `sorvane worktrees`: the dormant worktrees, stale
// records and the git commands that would remove the safe ones. `scan`
// reuses render_body for its "Git worktrees" section. Pure functions of the
// worktree scan.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sorvane/worktree/scan.h"
#include "term/ui.h"

namespace sorvane::cli::report {

struct WorktreeTableOptions {
  std::uint64_t days = 30;  // only printed
  std::size_t top = 30;     // most table rows shown
  bool all = false;         // list ACTIVE worktrees too
};

// Headline, summary, table, stale records and suggested cleanup, appended
// to `out`. The scan must hold at least one worktree.
void render_body(std::string& out, const worktree::WorktreeScan& scan, const WorktreeTableOptions& options,
                 const term::Painter& painter, const term::PathShortener& shortener);

// The whole report: the body (or the nothing-found lines) and the footer.
std::string render_table(const worktree::WorktreeScan& scan, const WorktreeTableOptions& options,
                         const term::Painter& painter, const term::PathShortener& shortener);

// The two --profile lines for stderr.
std::string profile_block(const worktree::WorktreeScan& scan, const term::Painter& painter);

}  // namespace sorvane::cli::report
