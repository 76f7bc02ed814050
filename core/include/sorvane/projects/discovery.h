#pragma once
// Where the project scan's repositories and artifact folders come from
// beyond the discovery walk itself: checkouts that enclose a scan root,
// artifact folders deeper than the walk's depth limit, and which repository
// each artifact folder belongs to.

#include <string>
#include <vector>

#include "sorvane/projects/analysis.h"
#include "sorvane/worktree/discover.h"

namespace sorvane::projects {

// For each root, the nearest folder above it holding a `.git` entry: a
// `.git` folder adds a repository, a `.git` file pointing into a
// ".../worktrees/NAME" gitdir adds a worktree candidate, and any kind adds a
// checkout. Keeps `candidates` in path order.
void add_enclosing_repos(const std::vector<std::string>& top, worktree::PathSet& repos,
                         worktree::PathSet& checkouts, std::vector<worktree::Candidate>& candidates);

// Walks the frontier folders that lie inside a main repository six levels
// deeper, adding the artifact folders, checkouts and repositories found.
// Leaves `artifact_dirs` sorted and without duplicates when it searched.
void deep_search(const std::vector<std::string>& frontier, worktree::PathSet& repos, worktree::PathSet& checkouts,
                 std::vector<std::string>& artifact_dirs, const std::vector<std::string>& skip_paths = {});

// Each artifact folder goes to its nearest enclosing checkout, and is kept
// only when that checkout is a main repository.
RepoCandidates assign_artifacts(const std::vector<std::string>& artifact_dirs, const worktree::PathSet& repos,
                                const worktree::PathSet& checkouts);

}  // namespace sorvane::projects
