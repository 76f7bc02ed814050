#pragma once
// Whether one repository is dormant, and why. The repository analysis uses
// these rules for every scanned repository, and the cleanup engine asks
// repo_status again just before it removes an artifact folder, expecting the
// verdict a fresh scan would give.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "sorvane/git.h"
#include "sorvane/model.h"

namespace sorvane::projects {

struct Verdict {
  Status status = Status::Review;
  std::string reason;  // empty for ACTIVE
  bool operator==(const Verdict&) const = default;
};

// From whole idle days (absent when no activity is known) and the dormancy
// threshold in days.
Verdict classify(std::optional<std::int64_t> idle_days, std::uint64_t dormant_after_days);

// Modification time in seconds (fraction kept) without following a symbolic
// link; 0 when it cannot be read or lies before the epoch.
double mtime_nofollow(const std::string& path);

// The newest modification time among the uncommitted changes of the
// repository at `dir` (0 for a clean working tree), or nothing when
// `git status` failed or wrote what git::status_records refuses. An
// untracked folder too big to read (more than 20000 entries) answers the
// largest finite value: callers cap it at now.
std::optional<double> worktree_changes_secs(const git::Git& git, const std::string& dir);

// The whole verdict for one repository, with the uncommitted-change check
// always made. Never fails.
Verdict repo_status(const git::Git& git, const std::string& dir, std::chrono::system_clock::time_point now,
                    std::uint64_t dormant_after_days);

}  // namespace sorvane::projects
