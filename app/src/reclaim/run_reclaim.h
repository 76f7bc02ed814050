#pragma once
// The blocking work of the `reclaim` command: the request checked against
// the last scan, then one cleanup run with the trigger "manual".
//
// Each id goes to the program as an `--only` pattern, which it matches
// against every finding's id, kind, name and path, exact or as a glob; and
// an empty list cleans the whole scope. So before anything starts the
// request is refused when it names nothing, when an id holds "*" or "?",
// or when an id is not one the last scan holds: a finding `id`, or, for a
// strip-artifacts request, the `id` or the `path` of a "worktree" finding. The program
// then acts on exactly what the user chose and never on more.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "reclaim/reclaim_request.h"
#include "shell.h"
#include "state/actions.h"
#include "state/app_state.h"

namespace sorvane::app::reclaim {

Result<state::ActionRecord, std::string> run_reclaim(Shell& shell, state::AppState& state, const ReclaimRequest& req);

// The refusal of a request against the stored last scan (none when it may
// run); `last_scan` is none when there is no readable last scan.
std::optional<std::string> refuse_request(const ReclaimRequest& req, const std::optional<nlohmann::json>& last_scan);

// The last scan's `skipped` when it is a list of texts, else nothing.
std::vector<std::string> stored_skip_list(const std::optional<nlohmann::json>& last_scan);

}  // namespace sorvane::app::reclaim
