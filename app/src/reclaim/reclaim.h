#pragma once
// The cleanup commands of the web UI: `reclaim` (a cleanup of chosen
// findings through `sorvane clean`), `run_rule` (a cleanup rule run now)
// and `undo` (a cleanup's Trash entries put back).
//
// STUB: until the cleanup runs and undo are built, each answers the error
// kNotBuilt and changes nothing. The command table calls exactly these.

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::reclaim {

inline constexpr const char* kNotBuilt = "not built yet";

// Background. `req`: the request's JSON value as the page sent it; the
// reply is the new ActionRecord, compact.
Result<std::string, std::string> reclaim_command(Shell& shell, state::AppState& state, const nlohmann::json& req);

// Background. The rule's ActionRecord, compact.
Result<std::string, std::string> run_rule_command(Shell& shell, state::AppState& state, const std::string& rule_id);

// Inline, on the GUI thread. The UndoReport, compact.
Result<std::string, std::string> undo_command(Shell& shell, state::AppState& state, const std::string& record_id);

}  // namespace sorvane::app::reclaim
