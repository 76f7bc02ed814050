/*
 * Joins the application's own records with those read from the command-line log into one list,
 * newest first, and writes it as JSON. Own records are read first, since the external reader needs
 * them to drop lines they already hold. The start of a cleanup still running is passed along so
 * that its lines wait for their own record.
 */
#include "history/list_actions.h"

#include <algorithm>
#include <mutex>

#include "history/external_back.h"
#include "history/external_log.h"

namespace sorvane::app::history {

std::vector<state::ActionRecord> merge_actions(std::vector<state::ActionRecord> own,
                                               std::vector<state::ActionRecord> external) {
  std::vector<state::ActionRecord> all = std::move(own);
  all.insert(all.end(), std::make_move_iterator(external.begin()), std::make_move_iterator(external.end()));
  // Stable: equal times keep own before external, own in file order and
  // external newest group first.
  std::stable_sort(all.begin(), all.end(),
                   [](const state::ActionRecord& a, const state::ActionRecord& b) { return a.ts > b.ts; });
  // The page never needs the findings kept for undo, and they can be large.
  for (auto& r : all) r.findings = nlohmann::json::array();
  return all;
}

ActionList list_action_history(std::string_view home, const std::string& data_dir, UnrecordedAppRuns app_runs) {
  auto own = state::read_action_history(data_dir);
  auto external = read_external_actions(home, data_dir, own.records, app_runs);
  mark_external_back(external, load_external_back(data_dir));
  // Only the records are moved out of own, so its flag is still readable after the merge.
  return {merge_actions(std::move(own.records), std::move(external)), own.older_not_read};
}

std::vector<state::ActionRecord> list_actions(std::string_view home, const std::string& data_dir,
                                              UnrecordedAppRuns app_runs) {
  return list_action_history(home, data_dir, app_runs).records;
}

UnrecordedAppRuns unrecorded_app_runs(state::AppState& state) {
  // Held until the result is built, so the check and the start time are read together.
  std::lock_guard lock(state.busy_mu);
  const bool cleaning = state.busy && (*state.busy == "reclaim" || *state.busy == "rule");
  if (!cleaning) return {};
  // With a start of 1000, an app line stamped 1000 is left out and one stamped 999 can still show.
  return {state.cleanup_started};
}

std::string serialize_action_list(const std::vector<state::ActionRecord>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    state::serialize_action_record(records[i], out);
  }
  out += ']';
  return out;
}

std::string serialize_action_list_reply(const ActionList& list) {
  return "{\"records\":" + serialize_action_list(list.records) +
         ",\"olderNotRead\":" + (list.older_not_read ? "true" : "false") + "}";
}

}  // namespace sorvane::app::history
