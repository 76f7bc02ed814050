#pragma once
// The dispatch seam: one row per subcommand, from its name to the function
// that runs it. A command prints only to stderr while it runs and hands its
// whole standard output back; the entry writes it and reports errors.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "command_tree.h"
#include "errors.h"

namespace sorvane::cli {

struct Output {
  std::string text;
  bool failed_items = false;  // `clean` only: at least one item failed
};

using CommandResult = Result<Output, ErrorChain>;
using CommandFn = CommandResult (*)(const Cli&);

struct CommandEntry {
  std::string_view name;  // canonical name, as Cli::command_name holds it
  CommandFn run;
};

const std::vector<CommandEntry>& command_table();
// Runs the parsed command; an unknown name is an internal error.
CommandResult run_command(const Cli& cli);

}  // namespace sorvane::cli
