/*
 * Writes the program's location as a compact JSON object, keys in the order assigned, or the bare
 * text null when there is none.
 */
#include "state/cli_location.h"

#include <nlohmann/json.hpp>

#include "state/compact_json.h"

namespace sorvane::app::state {

std::string serialize_cli_location(const std::optional<CliLocation>& location) {
  if (!location) return "null";
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["path"] = location->path;
  j["version"] = location->version;
  j["progress"] = location->progress;
  j["skip"] = location->skip;
  j["source"] = location->source;
  return compact_json(j);
}

}  // namespace sorvane::app::state
