#pragma once
// A desktop scan: one run of `sorvane scan --json`, then the agent-session
// matching, the ScanBundle (a generic JSON value, so sorted keys wherever it
// is written), agents-index.json, last-scan.json and a line of scans.jsonl
// in that order, "sorv://scan" and the tray refresh. A failed scan writes
// nothing. Every scan goes through `run_scan`, which takes and frees the
// busy slot itself.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "state/cli_location.h"
#include "shell.h"
#include "state/app_state.h"
#include "state/settings.h"

namespace sorvane::app::cli {

// The whole flow on the calling thread; the bundle or the user-facing error.
Result<nlohmann::json, std::string> run_scan(Shell& shell, state::AppState& state);

// The tray's "Scan now" (on a thread of its own): the main window on
// "overview", then either "sorv://scan-requested" (example data) or
// "sorv://scan-started" and a scan whose failure becomes "sorv://error".
void start_scan(Shell& shell, state::AppState& state);

// Settings roots, trimmed, "~" expanded against `home`, as text, without
// trailing "/" (a root of only "/"s is "/"), without empty entries and
// byte-identical repeats.
std::vector<std::string> normalize_roots(const std::string& home, const std::vector<std::string>& roots);
// The normalised roots of the settings, or the home folder alone.
std::vector<std::string> scan_roots(state::AppState& state);
// What scans pass with `--skip`: nothing on this platform.
std::vector<std::string> skip_paths(state::AppState& state);

// The scan's argument vector. A root beginning with "-" goes as "./" + root
// (the same folder from "/"), so it can never become an option.
std::vector<std::string> scan_args(const std::vector<std::string>& roots, const state::Settings& settings,
                                   const state::CliLocation& location, const std::vector<std::string>& skip);

// "sorv://scan" with the bundle.
void emit_scan(Shell& shell, const nlohmann::json& bundle);

}  // namespace sorvane::app::cli
