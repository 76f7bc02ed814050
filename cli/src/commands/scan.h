#pragma once
// `sorvane scan`: every detector at once, read-only, printed as the text
// report or the versioned JSON report.

#include <string>

#include "cli_tree/command_tree.h"
#include "commands/result.h"
#include "term/ui.h"

namespace sorvane {
struct ScanRun;
}

namespace sorvane::cli::commands::scan {

// The whole standard-output text. Warnings and the profile block go to
// stderr while it runs.
Result<std::string, ErrorChain> run(const ScanCmdArgs& args, const GlobalArgs& global);
// The dispatch table's entry for `scan`.
CommandResult command(const cli_tree::Cli& cli);

// The `--profile` block: phases of the project scan, every detector's time
// in detector order, and the project scan's counters.
std::string render_profile(const ScanRun& run, const term::Painter& painter);

}  // namespace sorvane::cli::commands::scan
