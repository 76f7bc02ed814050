/*
 * Returns an empty script for each shell and plain success for man pages.
 */
#include "completions.h"

namespace sorvane::cli::completions {

Result<std::string, ErrorChain> script(Shell) { return std::string(); }
Result<Unit, ErrorChain> write_man_pages(const std::string&) { return Unit{}; }

}  // namespace sorvane::cli::completions
