#pragma once
// Remembering that a cleanup made outside the application was undone:
// external-undone.json in the data folder maps the record's "ext:" id to the
// Unix seconds of the undo. Its members are never removed.

#include <cstdint>
#include <optional>
#include <string>

#include "base/os_error.h"
#include "state/actions.h"

namespace sorvane::app::undo {

// Adds (or replaces) the member `id`, keeping every other member. The map
// is written to external-undone.tmp and renamed over the file, so a failed
// write never wipes the undos already recorded.
std::optional<OsError> record_external_undo(const std::string& data_dir, const std::string& id, std::int64_t when);

// Adds the entries of `record` (an external one) that are marked back to
// its member of external-back.json (see history/external_back.h), keeping
// every other member, through external-back.tmp and a rename.
std::optional<OsError> record_external_back(const std::string& data_dir, const state::ActionRecord& record);

}  // namespace sorvane::app::undo
