#pragma once
// The `list_actions` reply: the application's own cleanups merged with those
// read from the command-line program's action log, newest first.

#include <string>
#include <string_view>
#include <vector>

#include "history/external_log.h"
#include "state/actions.h"
#include "state/app_state.h"

namespace sorvane::app::history {

// Own records (file order) then external ones (newest group first), sorted
// stably by `ts` newest first, every record's `findings` emptied. Both
// sources are read again on every call; no limit on the count.
std::vector<state::ActionRecord> merge_actions(std::vector<state::ActionRecord> own,
                                               std::vector<state::ActionRecord> external);

// The merged records, and whether actions.jsonl held older records than
// those read (see state::read_action_history).
struct ActionList {
  std::vector<state::ActionRecord> records;
  bool older_not_read = false;
};

// merge_actions of read_action_history(data_dir) and the external records of
// the log under `home` (or $XDG_STATE_HOME).
ActionList list_action_history(std::string_view home, const std::string& data_dir,
                               UnrecordedAppRuns app_runs = {});
// list_action_history's records.
std::vector<state::ActionRecord> list_actions(std::string_view home, const std::string& data_dir,
                                              UnrecordedAppRuns app_runs = {});

// The start of the application's own cleanup (a reclaim or a rule run)
// that holds the busy slot, its lines not yet recorded; none otherwise.
UnrecordedAppRuns unrecorded_app_runs(state::AppState& state);

// The compact JSON array of the records, each in serialize_action_record's form.
std::string serialize_action_list(const std::vector<state::ActionRecord>& records);

// The reply of `list_actions`: {"records":[...],"olderNotRead":false}, the
// records as serialize_action_list writes them.
std::string serialize_action_list_reply(const ActionList& list);

}  // namespace sorvane::app::history
