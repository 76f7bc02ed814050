#pragma once
// Which folders count as build or dependency output: one of a fixed set of
// names, and ignored by git in its repository or worktree.

#include <string>
#include <string_view>
#include <vector>

#include "sorvane/git.h"

namespace sorvane::artifacts {

// One of the 18 artifact folder names (raw bytes, case-sensitive, whole name).
bool is_artifact_dir(std::string_view name);
// One of the dependency folders among them (node_modules, venv, .venv,
// Pods): re-downloading them costs more than a rebuild.
bool is_dependency_dir(std::string_view name);

// Those of `paths` (in their order) that lie below `dir` and that git ignores
// there, asked in one `git check-ignore` with the paths on standard input,
// so no name is ever taken for an option. Paths outside `dir` are neither
// asked about nor returned. When git fails or times out nothing is ignored.
std::vector<std::string> ignored_subset(const git::Git& git, const std::string& dir,
                                        const std::vector<std::string>& paths);

// Like ignored_subset, for folders found by name: a candidate whose parent
// folder git ignores as well is left out. It lies inside ignored content that
// is not build output itself (an installed tool's tree such as a Python
// prefix with its standard `venv` module, or a downloaded SDK), and removing
// a piece of it would break that content. Still one `git check-ignore`.
std::vector<std::string> ignored_artifacts(const git::Git& git, const std::string& dir,
                                           const std::vector<std::string>& paths);

}  // namespace sorvane::artifacts
