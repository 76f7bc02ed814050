#pragma once
// The dispatch seam: one row per subcommand, from its name to the function
// that runs it; the entry writes the output and reports errors. Only the
// entry includes this: commands include result.h alone.

#include <string_view>
#include <vector>

#include "commands/result.h"

namespace sorvane::cli::commands {

struct CommandEntry {
  std::string_view name;  // canonical name, as cli_tree::Cli::command_name holds it
  CommandFn run;
};

const std::vector<CommandEntry>& command_table();
// Runs the parsed command; an unknown name is an internal error.
CommandResult run_command(const cli_tree::Cli& cli);

}  // namespace sorvane::cli::commands
