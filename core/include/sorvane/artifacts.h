#pragma once
// Which folders count as build or dependency output: one of a fixed set of
// names, and ignored by git in its repository or worktree.

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::artifacts {

// One of the 18 artifact folder names (raw bytes, case-sensitive, whole name).
bool is_artifact_dir(std::string_view name);

}  // namespace sorvane::artifacts
