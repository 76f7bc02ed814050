#pragma once
// How a cleanup changes the stored last scan: the findings it cleaned leave
// the report (and are kept in the record, exactly as stored, for undo), or,
// in a strip-artifacts run, the worktree findings it stripped shrink by the
// bytes freed inside them. Summary totals are left as they were.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/actions.h"

namespace sorvane::app::reclaim {

struct SplitFindings {
  nlohmann::json cleaned = nlohmann::json::array();
  nlohmann::json kept = nlohmann::json::array();
};

// Objects whose text `id` is in `cleaned_ids` go to `cleaned`, every other
// value to `kept`; both keep the input order.
SplitFindings split_cleaned_findings(nlohmann::json findings, const std::set<std::string>& cleaned_ids);

// For each "worktree" finding with a text `path` P: the "done" items below
// P free their bytes from its `size_bytes` and its details' `artifact_bytes`
// (floored at 0; a value that is not a whole number counts as 0).
void subtract_stripped_bytes(nlohmann::json& findings, const std::vector<state::ActionItem>& items);

// The ids of the items whose outcome is exactly "done".
std::set<std::string> done_ids(const std::vector<state::ActionItem>& items);

}  // namespace sorvane::app::reclaim
