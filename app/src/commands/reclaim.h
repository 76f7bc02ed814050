#pragma once
// The cleanup commands of the web UI as the command table calls them:
// `reclaim` (a cleanup of chosen findings through `sorvane clean`) and
// `undo` (a cleanup's Trash entries put back), each answering its compact
// JSON reply or the error text. The work itself lives in reclaim/ and undo/:
// `reclaim::run_cleanup` is the one runner of cleanups, also behind rule runs.

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell.h"
#include "state/actions.h"
#include "state/app_state.h"

namespace sorvane::app::commands {

// Background. `req`: the request's JSON value as the page sent it; a value
// that is no ReclaimRequest is refused with the invalid-argument text. The
// reply is the new ActionRecord.
Result<std::string, std::string> reclaim_command(Shell& shell, state::AppState& state, const nlohmann::json& req);

// Inline, on the GUI thread. The UndoReport.
Result<std::string, std::string> undo_command(Shell& shell, state::AppState& state, const std::string& record_id);

// The reply of `reclaim` and `run_rule`: the record, compact, findings included.
std::string action_reply_json(const state::ActionRecord& record);

}  // namespace sorvane::app::commands
