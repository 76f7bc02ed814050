#pragma once
// The cleanup runs and undo of the desktop commands: `reclaim` (a cleanup of
// chosen findings through `sorvane clean`), `run_cleanup` (the one runner of
// cleanups, also behind rule runs) and `undo` (a cleanup's Trash entries
// put back).
//
// STUB: until they are built, each answers the error kNotBuilt and changes
// nothing. The command table and the scheduler call exactly these.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "background/rule_run.h"
#include "base/result.h"
#include "shell.h"
#include "state/actions.h"
#include "state/app_state.h"

namespace sorvane::app::reclaim {

inline constexpr const char* kNotBuilt = "not built yet";

// Background. `req`: the request's JSON value as the page sent it; the
// reply is the new ActionRecord, compact.
Result<std::string, std::string> reclaim_command(Shell& shell, state::AppState& state, const nlohmann::json& req);

// One cleanup run of `job`, recorded with `trigger` ("rule" or "manual").
Result<state::ActionRecord, std::string> run_cleanup(Shell& shell, state::AppState& state,
                                                     const background::CleanJob& job, const std::string& trigger,
                                                     const std::optional<std::string>& rule_id);

// Inline, on the GUI thread. The UndoReport, compact.
Result<std::string, std::string> undo_command(Shell& shell, state::AppState& state, const std::string& record_id);

}  // namespace sorvane::app::reclaim
