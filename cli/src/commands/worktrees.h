#pragma once
// `sorvane worktrees`: the worktree scan over the given folders (or the home
// folder), printed as the text report (report/worktrees_report.h) or the
// versioned JSON report.

#include "cli_tree/command_tree.h"
#include "commands/result.h"

namespace sorvane::cli::commands::worktrees {

// The whole stdout text, or the error the entry reports.
CommandResult run(const ScanArgs& args, const GlobalArgs& global);
// The dispatch seam's entry for the `worktrees` subcommand.
CommandResult command(const cli_tree::Cli& cli);

}  // namespace sorvane::cli::commands::worktrees
