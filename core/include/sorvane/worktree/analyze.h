#pragma once
// The git facts of one linked worktree: what its gitdir says without git
// (PreGit), then what git says (Analysis). Nothing here fails: a fact that
// cannot be learned stays unknown, and the verdict treats unknown as unsafe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/paths.h"
#include "sorvane/git.h"
#include "sorvane/worktree/discover.h"

namespace sorvane::worktree {

// Read from the worktree's gitdir without running git.
struct PreGit {
  bool present = false;  // the gitdir is a folder
  std::optional<std::string> branch;     // "(detached)" when HEAD names no ref
  std::optional<std::string> main_repo;  // from commondir
  std::optional<std::string> common_dir;
  double stamp = 0;  // newest mtime of index, logs/HEAD, HEAD (seconds)
  bool locked = false;
};

struct Analysis {
  std::optional<std::int64_t> idle_days;   // negative when activity lies ahead
  std::optional<double> last_activity;     // seconds since the epoch, fraction kept
  std::uint64_t changed = 0;
  std::uint64_t untracked = 0;
  bool status_ok = false;
  std::optional<std::string> branch;
  std::optional<std::string> merged_into;  // the default branch HEAD is part of
  std::optional<std::uint64_t> unpushed;   // absent without remote or when unreadable
  bool has_remote = false;
  bool locked = false;
};

// Facts shared by all worktrees of one repository.
struct RepoInfo {
  std::optional<std::string> default_branch;
  bool has_remote = false;
};

// One scan's (or one re-check's) RepoInfo per repository, each computed at
// most once. The map lock is held only to find a cell; a cell's first
// computation blocks only the threads that need the same repository.
class RepoCache {
 public:
  const RepoInfo& get(const std::string& key, const std::function<RepoInfo()>& compute);

 private:
  struct Cell {
    std::once_flag once;
    RepoInfo info;
  };
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Cell>, PathLess> cells_;
};

namespace analyze {

// Never fails: a gitdir that is not a folder gives a PreGit that is not present.
PreGit read_pre_git(const Candidate& candidate);

// Newest modification time of the gitdir's index, logs/HEAD and HEAD, in
// seconds with the fraction kept; 0 when none can be read.
double git_stamp_secs(const std::string& gitdir);

// Whole idle days (rounded down, negative for future activity, saturating)
// and the activity time itself; none when `secs` is not above 0.
std::optional<std::pair<std::int64_t, double>> idle(std::chrono::system_clock::time_point now, double secs);

// The later of `stamp` and the time of the last commit in `dir`.
double activity_secs(const git::Git& git, const std::string& dir, double stamp);

// origin/HEAD's target (e.g. "origin/main"), else the first of main, master,
// origin/main, origin/master that exists; none otherwise.
std::optional<std::string> default_branch(const git::Git& git, const std::string& dir);

// The git facts of one worktree whose PreGit is present. Never fails; the
// cache shares each repository's default branch and remotes between its
// worktrees.
Analysis analyze(const git::Git& git, RepoCache& cache, const Candidate& candidate, const PreGit& pre,
                 std::chrono::system_clock::time_point now);

}  // namespace analyze
}  // namespace sorvane::worktree
