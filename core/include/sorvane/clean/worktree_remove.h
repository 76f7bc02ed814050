#pragma once
// Pieces of the worktree removal that are worth testing on their own. The
// removal itself is Executor::remove_worktree (executor.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::clean::worktree_remove {

// The note appended to removal messages once ignored entries went to the
// Trash: "; N ignored entr{y was,ies were} already moved to the Trash (a, b, …)".
// Empty for an empty list.
std::string moved_note(const std::vector<std::string>& moved, std::string_view worktree);

// The ignored entries of `git status --porcelain=v1 -z --ignored` output, as
// paths below `worktree` (trailing "/" dropped), in git's order; nothing when
// the output is not what git writes (git::status_records), so that nothing
// is moved on a misreading.
std::optional<std::vector<std::string>> ignored_entries(std::string_view status_z, std::string_view worktree);

}  // namespace sorvane::clean::worktree_remove
