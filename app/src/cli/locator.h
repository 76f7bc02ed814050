#pragma once
// Finding the command-line program and learning what that copy supports.
// Candidates, in order: the `cliPath` setting, $SORVANE_BIN, the copy
// beside our executable, then each folder of the login shell's PATH. The
// first existing regular file whose `--version` answers two words or more
// wins; `scan --help` tells whether it takes `--progress` and `--skip`.
//
// Relative candidates would be probed from our working folder but run from
// "/": a relative setting or $SORVANE_BIN is made absolute against the
// working folder, and relative PATH entries give no candidate.
//
// Several lookups may run at once; each stores (and announces) its result
// only when no later lookup has started, so a replaced `cliPath` never
// comes back.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell.h"
#include "state/app_state.h"
#include "state/cli_location.h"

namespace sorvane::app::cli {

// What a lookup reads from outside; tests replace parts.
struct LookupEnv {
  std::optional<std::string> sorvane_bin;  // $SORVANE_BIN, empty values included
  std::optional<std::string> own_folder;   // folder of our executable
  std::string login_path;                  // login_shell_path()
  std::string working_folder;
  std::chrono::milliseconds probe_limit{5000};

  static LookupEnv current();
};

std::optional<state::CliLocation> resolve_cli(const std::optional<std::string>& cli_path, const LookupEnv& env);
std::optional<state::CliLocation> resolve_cli(const std::optional<std::string>& cli_path);

// The body of a lookup thread started as `ticket` (from begin_cli_lookup):
// resolve, then store and emit "sorv://cli" unless a later lookup started.
void cli_lookup_thread(Shell& shell, state::AppState& state, std::optional<std::string> cli_path,
                       std::uint64_t ticket);
// Claims the next lookup ticket; every older lookup then stores nothing.
std::uint64_t begin_cli_lookup(state::AppState& state);
// Starts a detached lookup thread; "failed to spawn thread" when it cannot.
std::optional<std::string> start_cli_lookup(Shell& shell, state::AppState& state,
                                            std::optional<std::string> cli_path);

// The `locate_cli` command's work (blocking): resolves with the current
// `cliPath`, stores the result unless a later lookup started, emits nothing,
// and answers the result's JSON form.
std::string locate_cli(state::AppState& state);

// A copy of the located program, or the text that none is located.
Result<state::CliLocation, std::string> cli_location(state::AppState& state);

}  // namespace sorvane::app::cli
