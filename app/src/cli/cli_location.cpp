/*
 * Turns the located program into JSON with a fixed key order, or null, and hands out copies of it
 * taken under its lock.
 */
#include "cli/cli_location.h"

#include <nlohmann/json.hpp>

#include "state/app_state.h"

namespace sorvane::app::cli {

std::string serialize_cli_location(const std::optional<CliLocation>& location) {
  if (!location) return "null";
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["path"] = location->path;
  j["version"] = location->version;
  j["progress"] = location->progress;
  j["skip"] = location->skip;
  j["source"] = location->source;
  // The replace handler turns invalid UTF-8 into replacement characters; the default would throw
  // on a path or version holding such bytes.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<CliLocation, std::string> cli_location(state::AppState& state) {
  std::lock_guard lock(state.cli_mu);
  if (!state.cli)
    return fail(std::string(
        "The sorvane CLI wasn't found. Install it with `brew install sorvane-dev/tap/sorvane`, or set its "
        "path in Settings."));
  return *state.cli;
}

}  // namespace sorvane::app::cli
