#pragma once
// `sorvane worktrees`: the worktree scan over the given folders (or the home
// folder), and its text report: the dormant worktrees, stale records and the
// git commands that would remove the safe ones. `scan` reuses render_body
// for its "Git worktrees" section.

#include <cstdint>
#include <string>

#include "cli_tree/command_tree.h"
#include "commands/result.h"
#include "sorvane/worktree/scan.h"
#include "term/ui.h"

namespace sorvane::cli::worktrees {

struct WorktreeTableOptions {
  std::uint64_t days = 30;  // only printed
  std::size_t top = 30;     // most table rows shown
  bool all = false;         // list ACTIVE worktrees too
};

// The whole stdout text, or the error the entry reports.
CommandResult run(const ScanArgs& args, const GlobalArgs& global);
// The dispatch seam's entry for the `worktrees` subcommand.
CommandResult command(const Cli& cli);

// Headline, summary, table, stale records and suggested cleanup, appended
// to `out`. The scan must hold at least one worktree.
void render_body(std::string& out, const worktree::WorktreeScan& scan, const WorktreeTableOptions& options,
                 const ui::Painter& painter, const ui::PathShortener& shortener);

// The text report of `run`: the body (or the nothing-found lines) and the footer.
std::string render_table(const worktree::WorktreeScan& scan, const WorktreeTableOptions& options,
                         const ui::Painter& painter, const ui::PathShortener& shortener);

// The two --profile lines for stderr.
std::string profile_block(const worktree::WorktreeScan& scan, const ui::Painter& painter);

}  // namespace sorvane::cli::worktrees
