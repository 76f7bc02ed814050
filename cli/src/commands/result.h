#pragma once
// What every command hands back: its whole standard output, or the error
// chain the entry reports. A command prints only to stderr while it runs.

#include <string>

#include "base/result.h"
#include "cli_tree/command_tree.h"
#include "errors.h"

namespace sorvane::cli::commands {

struct Output {
  std::string text;
  bool failed_items = false;  // `clean` only: at least one item failed
};

using CommandResult = Result<Output, ErrorChain>;
using CommandFn = CommandResult (*)(const cli_tree::Cli&);

}  // namespace sorvane::cli::commands
