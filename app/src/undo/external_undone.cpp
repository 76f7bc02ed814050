#include "undo/external_undone.h"

#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "history/external_log.h"
#include "state/compact_json.h"
#include "state/files.h"

namespace sorvane::app::undo {

std::optional<OsError> record_external_undo(const std::string& data_dir, const std::string& id, std::int64_t when) {
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [key, secs] : history::load_external_undone(data_dir)) map[key] = secs;
  map[id] = when;
  return state::write_replacing(join_path(data_dir, "external-undone.json"), join_path(data_dir, "external-undone.tmp"),
                                state::compact_json(map));
}

}  // namespace sorvane::app::undo
