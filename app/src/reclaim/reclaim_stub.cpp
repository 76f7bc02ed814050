/*
 * Answers each cleanup command with the error kNotBuilt, reading none of its arguments and leaving
 * the application state as it was.
 */
#include "reclaim/reclaim.h"

namespace sorvane::app::reclaim {

Result<std::string, std::string> reclaim_command(Shell&, state::AppState&, const nlohmann::json&) {
  return fail(std::string(kNotBuilt));
}

Result<std::string, std::string> run_rule_command(Shell&, state::AppState&, const std::string&) {
  return fail(std::string(kNotBuilt));
}

Result<std::string, std::string> undo_command(Shell&, state::AppState&, const std::string&) {
  return fail(std::string(kNotBuilt));
}

}  // namespace sorvane::app::reclaim
