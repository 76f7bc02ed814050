#pragma once
// One run of the program: man page mode, parsing, usage errors, the "Try:"
// block, dispatch, writing the output in one piece, and the exit status.

#include <string>
#include <vector>

#include "args/args.h"
#include "errors.h"

namespace sorvane::cli {

int run_main(int argc, char** argv);

// The JSON usage document applies: the command word (the first argument
// before "--" not starting with "-") is a report or clean command and
// "--json" is among those arguments.
bool json_usage_applies(const std::vector<std::string>& argv, const args::ParseError& e);
// The `usage` error read back from the parser's rendered text.
CliError usage_error_from(const std::string& rendered);

}  // namespace sorvane::cli
