#pragma once
// The git facts of one linked worktree: what its gitdir says without git
// (PreGit), then what git says (Analysis). Nothing here fails: a fact that
// cannot be learned stays unknown, and the verdict treats unknown as unsafe.

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace sorvane::worktree
