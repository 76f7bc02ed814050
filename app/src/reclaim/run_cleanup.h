#pragma once
// One cleanup through the command-line program: `sorvane clean ... --yes
// --json` for a CleanJob, its clean document turned into an ActionRecord,
// the cleaned findings taken out of the last scan (kept in the record for
// undo), the record appended to actions.jsonl, the web UI told, the disk
// sampled. The busy slot is held from before the child starts until after
// everything else, under "rule" for rule runs and "reclaim" otherwise; while
// it is, the run's start stands in the state's `cleanup_started`, and the
// record keeps it as `started_at`.
//
// Once the program has printed a usable document the run succeeds whatever
// its exit status (it exits 1 when an item failed): the program has acted,
// and the record says what happened. Failures after that point (files that
// cannot be written) are ignored.

#include <cstdint>
#include <optional>
#include <string>

#include "background/rule_run.h"
#include "base/result.h"
#include "reclaim/clean_args.h"
#include "shell.h"
#include "state/actions.h"
#include "state/app_state.h"

namespace sorvane::app::reclaim {

Result<state::ActionRecord, std::string> run_cleanup(Shell& shell, state::AppState& state, const CleanJob& job,
                                                     const std::string& trigger,
                                                     const std::optional<std::string>& rule_id);

// The one cleanup runner bound to the application, as rule runs take it.
background::RunCleanupFn cleanup_runner(Shell& shell, state::AppState& state);

// "{ts}-{n}": n is `ts` rotated left by 17 bits, exclusive-or the process
// id. Two runs in one second would share an id and undo would only ever
// find the first, so n counts up past every id this process already made.
std::string new_record_id(std::int64_t ts);

}  // namespace sorvane::app::reclaim
