#pragma once
// The shared project scan of one scan run: one walk of the scan roots finds
// the repositories and linked worktrees, then the worktree analysis and the
// repository analysis run side by side. The artifact and worktree detectors
// both read its result.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "sorvane/error.h"
#include "sorvane/progress.h"
#include "sorvane/projects/analysis.h"
#include "sorvane/worktree/discover.h"
#include "sorvane/worktree/scan.h"

namespace sorvane {

struct ProjectScan {
  worktree::WorktreeScan worktree_scan;
  std::vector<projects::Project> projects;  // path order
  // The worktree scan's timings (walk first) followed by `artifacts`.
  std::vector<worktree::PhaseTiming> timings;
  std::chrono::nanoseconds elapsed{};
  std::uint64_t repo_count = 0;           // main repositories known after discovery
  std::uint64_t artifact_candidates = 0;  // artifact-named folders found, before assignment
  std::uint64_t size_errors = 0;          // while measuring repository artifact folders
  std::uint64_t git_calls = 0;            // every git command of the scan
  std::vector<std::string> git_timeouts;  // folders where git ran past its limit, path order
};

namespace projects {

// Fails only before anything is walked: no_valid_roots, git_unavailable or
// thread_pool.
Result<ProjectScan> scan(const worktree::ScanOptions& options, const Progress& progress);

}  // namespace projects
}  // namespace sorvane
