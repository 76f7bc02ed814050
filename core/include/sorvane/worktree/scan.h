#pragma once
// The worktree scan put together: discovery, git facts and verdicts on the
// git pool, measuring on the data-parallel pool at the same time, the GitHub
// step, and the check of which measured sub-folders git ignores. The project
// scan reuses analyze_found on its own discovery.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sorvane/error.h"
#include "sorvane/git.h"
#include "sorvane/model.h"
#include "sorvane/progress.h"
#include "sorvane/size.h"
#include "sorvane/walk.h"
#include "sorvane/worktree/analyze.h"
#include "sorvane/worktree/discover.h"
#include "sorvane/worktree/gh.h"

namespace sorvane::worktree {

// What a scan hands to analyze_found.
struct Found {
  std::vector<std::string> roots;  // resolved
  std::vector<std::string> missing_roots;
  std::vector<Candidate> candidates;
  std::vector<StaleMetadata> stale;
  // One per candidate, in candidate order, when the caller read them already.
  std::optional<std::vector<PreGit>> pre_git;
  WalkStats stats;
};

// The measurement of one worktree folder.
struct Measured {
  std::vector<SizeRecord> records;  // artifact-named sub-folders, sorted by path then bytes
  std::uint64_t bytes = 0;
  std::uint64_t errors = 0;  // 1 when the folder itself cannot be examined
};

// A git-ignored folder inside a worktree.
struct Artifact {
  std::string path;
  std::uint64_t bytes = 0;
  bool operator==(const Artifact&) const = default;
};

struct Worktree {
  std::string path;
  std::string gitdir;
  std::optional<std::string> main_repo;
  std::optional<std::string> branch;
  Status status = Status::Orphan;
  std::string reason = "parent repo moved or deleted";
  std::optional<std::int64_t> idle_days;
  std::optional<double> last_activity;  // seconds since the epoch
  std::uint64_t changed = 0;
  std::uint64_t untracked = 0;
  std::optional<std::uint64_t> unpushed;
  std::optional<std::string> merged_into;
  bool locked = false;
  std::optional<MergedPr> merged_pr;  // set only by the GitHub step
  std::uint64_t size = 0;
  std::vector<Artifact> artifacts;
  std::uint64_t artifact_bytes = 0;
  bool gh_eligible = false;  // held for review only for its commits, on a branch

  Finding to_finding() const;
  // ["git", "-C", repository, "worktree", "remove", worktree] for a
  // REMOVABLE worktree; none otherwise.
  std::optional<std::vector<std::string>> cleanup_command() const;
  Json details() const;
};

struct WorktreeScan {
  std::vector<std::string> roots;
  std::vector<std::string> missing_roots;
  std::vector<Worktree> worktrees;  // candidate (path) order
  std::vector<StaleMetadata> stale;
  // The caller's entries, then "git", "gh" (only when gh was run), "size"
  // and "ignore-check".
  std::vector<PhaseTiming> timings;
  std::chrono::nanoseconds elapsed{};
  WalkStats stats;
  std::uint64_t git_calls = 0;
  // Folders where git ran past its limit; the rest of their git facts were
  // not asked for, so what is shown for them may be incomplete.
  std::vector<std::string> git_timeouts;
  std::uint64_t size_errors = 0;
  std::uint64_t gh_calls = 0;
  std::uint64_t dormant_after_days = 30;

  // Every worktree that is not ACTIVE / every REMOVABLE one, in scan order.
  std::vector<const Worktree*> dormant() const;
  std::vector<const Worktree*> removable() const;

  std::uint64_t dormant_bytes() const;           // every status but ACTIVE
  std::uint64_t removable_bytes() const;         // REMOVABLE only
  std::uint64_t dormant_artifact_bytes() const;  // artifacts of every status but ACTIVE
  Report to_report() const;
};

// The classifier for measuring a worktree folder, given a sub-folder's name
// and its depth (1 for the worktree's own sub-folders).
Split measure(std::string_view name, std::uint32_t depth);

// The whole worktree scan of the `worktrees` command. Fails with
// no_valid_roots, git_unavailable or thread_pool before anything is walked.
Result<WorktreeScan> scan(const ScanOptions& options, const Progress& progress);

// Analyses, classifies and measures the found worktrees. Never fails.
WorktreeScan analyze_found(const git::Git& git, const ScanOptions& options, Found found,
                           std::vector<PhaseTiming> timings, std::chrono::steady_clock::time_point start,
                           const Progress& progress);

// Asks GitHub about the worktrees held for review only for their commits and
// applies the answers; returns the number of gh processes started.
std::uint64_t apply_github(const git::Git& git, std::vector<Worktree>& worktrees);

}  // namespace sorvane::worktree
