#pragma once
// Putting an undone cleanup's findings back into the stored last scan.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/actions.h"

namespace sorvane::app::undo {

// Appends to `findings` (an array) every saved finding, in stored order,
// whose text `id` is among `restored_ids` and not among the ids the array
// held before: a finding a newer scan still lists is not doubled. The
// report totals are not recomputed.
void reinsert_findings(nlohmann::json& findings, const nlohmann::json& saved,
                       const std::vector<std::string>& restored_ids);

// The reverse of a strip: a strip leaves the worktree finding in place and
// shrinks it, so its artifacts coming back grow it again. For each
// "worktree" finding with a text `path` P, the "worktrees" items strictly
// below P (the artifact folders a strip took; removing a whole worktree is
// an item at P itself) add the bytes this undo moved back for them
// (`moved_bytes`, per item) to its `size_bytes` and its details'
// `artifact_bytes`. Only what this undo moved: an entry found back already
// was given back by the undo that moved it, or was never taken off.
void restore_stripped_bytes(nlohmann::json& findings, const std::vector<state::ActionItem>& items,
                            const std::vector<std::uint64_t>& moved_bytes);

}  // namespace sorvane::app::undo
