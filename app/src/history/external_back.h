#pragma once
// Which Trash entries of a cleanup made outside the application are back:
// external-back.json in the data folder maps the record's "ext:" id to an
// object of the entries' Trash locations and the Unix seconds of the undo
// that found each back. An own record keeps this in its own line; a record
// read from the program's log has only this file. Kept apart from
// external-undone.json, whose readers take only whole-number members.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "state/actions.h"

namespace sorvane::app::history {

// Record id to {location to seconds}; empty when the file is missing,
// unreadable or not such an object (members of another shape are passed over).
std::map<std::string, std::map<std::string, std::int64_t>> load_external_back(const std::string& data_dir);

// Sets `back_at` on every Trash entry of the external records that the map
// names under its record's id, keeping any mark already there.
void mark_external_back(std::vector<state::ActionRecord>& records,
                        const std::map<std::string, std::map<std::string, std::int64_t>>& back);

}  // namespace sorvane::app::history
