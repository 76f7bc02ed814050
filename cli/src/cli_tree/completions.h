#pragma once
// Man pages and shell completion scripts, generated from the command tree.

#include <string>

#include "base/result.h"
#include "cli_tree/command_tree.h"
#include "errors.h"

namespace sorvane::cli::cli_tree {

// The completion script for the program name "sorvane".
Result<std::string, ErrorChain> script(Shell shell);

// Writes sorvane.1 and one page per subcommand into `dir` (created with its
// parents). The first failure ends the run; pages already written stay.
Result<Unit, ErrorChain> write_man_pages(const std::string& dir);
Result<Unit, ErrorChain> write_page(const args::Command& cmd, const std::string& page_name, const std::string& dir);

// The roff text of one page.
std::string render_man(const args::Command& cmd, const std::string& page_name);

}  // namespace sorvane::cli::cli_tree
