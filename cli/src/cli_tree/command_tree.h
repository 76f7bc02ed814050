#pragma once
// The program's command tree, and the parse result every command is handed
// (the typed options themselves are plain structs in options.h). The tree is
// a contract with the desktop application: it probes the version line and
// looks for "--progress" and "--skip" in the help of `scan`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "args/args.h"
#include "options.h"
#include "sorvane/model.h"

namespace sorvane::cli::cli_tree {

// `worktrees` carries a plain ScanArgs, `scan` a ScanCmdArgs.
using Command = std::variant<ScanCmdArgs, ScanArgs, CachesArgs, CleanArgs, CompletionsArgs>;

struct Cli {
  GlobalArgs global;
  std::optional<Command> command;
  std::string command_name;  // canonical name ("caches" for `system`); empty without one

  // Builds the typed options from a successful parse; cannot fail.
  static Cli from(const args::Matches& m);
  // The command's --json switch; false for `completions` and no command.
  bool json() const;
};

// The whole tree, built anew on every call (not yet completed).
args::Command command_tree();
// The tree with -h/-V, the globals on every subcommand and `help` added.
args::Command completed_tree();

// "0.4.1 (<build id> <target>)".
std::string long_version();

std::string_view shell_name(Shell s);

// The value parser of --category: a cache category, or why not.
Result<Category, std::string> parse_category(std::string_view value);

// The value parser of --older-than: a day count, or nothing.
std::optional<std::uint64_t> parse_age(std::string_view value);

}  // namespace sorvane::cli::cli_tree
