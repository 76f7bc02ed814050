/*
 * Maps a subcommand's name to the function that runs it. run_command goes through the table in
 * order and calls the first row whose name equals the parsed command name; if none matches, it
 * returns an internal error.
 */
#include "commands/table.h"

#include "cli_tree/completions.h"
#include "commands/caches.h"
#include "commands/clean.h"
#include "commands/scan.h"
#include "commands/worktrees.h"

namespace sorvane::cli::commands {

namespace {

CommandResult completions_command(const cli_tree::Cli& cli) {
  auto script = cli_tree::script(std::get<CompletionsArgs>(*cli.command).shell);
  if (!script) return fail(std::move(script).error());
  return Output{std::move(*script), false};
}

}  // namespace

// The table is built on the first call and then shared, so callers may keep the returned
// reference.
const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = {
      {"scan", scan::command},
      {"worktrees", worktrees::command},
      {"caches", caches::command},
      {"clean", clean::command},
      {"completions", completions_command},
  };
  return table;
}

CommandResult run_command(const cli_tree::Cli& cli) {
  for (const auto& entry : command_table())
    if (entry.name == cli.command_name) return entry.run(cli);
  return fail(ErrorChain::other("no command is registered under `" + cli.command_name + "`"));
}

}  // namespace sorvane::cli::commands
