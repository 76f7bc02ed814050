#pragma once
// Putting an undone cleanup's findings back into the stored last scan.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvane::app::undo {

// Appends to `findings` (an array) every saved finding, in stored order,
// whose text `id` is among `restored_ids` and not among the ids the array
// held before: a finding a newer scan still lists is not doubled. The
// report totals are not recomputed.
void reinsert_findings(nlohmann::json& findings, const nlohmann::json& saved,
                       const std::vector<std::string>& restored_ids);

}  // namespace sorvane::app::undo
