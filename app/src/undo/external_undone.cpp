/*
 * Both functions load every stored member, lay the new ones over them in a JSON object and write
 * the whole object back. That read and write must not overlap with another call, or one call's
 * members are lost; undo.cpp makes both calls while it holds the busy slot.
 */
#include "undo/external_undone.h"

#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "history/external_back.h"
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

std::optional<OsError> record_external_back(const std::string& data_dir, const state::ActionRecord& record) {
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [id, entries] : history::load_external_back(data_dir))
    for (const auto& [location, secs] : entries) map[id][location] = secs;
  // The member for this record is created by its first entry with both a back time and a place, so
  // a record without such entries adds no empty member.
  for (const state::ActionItem& item : record.items)
    for (const state::Trashed& t : item.trashed)
      if (t.back_at && t.location) map[record.id][*t.location] = *t.back_at;
  return state::write_replacing(join_path(data_dir, "external-back.json"), join_path(data_dir, "external-back.tmp"),
                                state::compact_json(map));
}

}  // namespace sorvane::app::undo
