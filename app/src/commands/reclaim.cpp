/*
 * Joins the command table to the cleanup and undo code: each call runs to its end on the calling
 * thread and leaves as JSON text or an error string.
 */
#include "commands/reclaim.h"

#include "commands/args.h"
#include "reclaim/run_reclaim.h"
#include "undo/undo.h"

namespace sorvane::app::commands {

std::string action_reply_json(const state::ActionRecord& record) {
  std::string out;
  state::serialize_action_record(record, out);
  return out;
}

Result<std::string, std::string> reclaim_command(Shell& shell, state::AppState& state, const nlohmann::json& req) {
  auto request = reclaim::read_reclaim_request(req);
  // A malformed request stops here, before any cleanup starts, with the argument and the command
  // named in the text.
  if (!request) return fail(invalid_args("req", "reclaim", request.error()));
  auto record = reclaim::run_reclaim(shell, state, *request);
  if (!record) return fail(std::move(record).error());
  return action_reply_json(*record);
}

Result<std::string, std::string> undo_command(Shell& shell, state::AppState& state, const std::string& record_id) {
  auto report = undo::undo(shell, state, record_id);
  if (!report) return fail(std::move(report).error());
  return undo::undo_report_json(*report);
}

}  // namespace sorvane::app::commands
