#pragma once
// The re-checks that ask git and the repository layout again just before the
// cleanup engine acts: is the artifact folder still ignored and untracked, did
// a nested repository appear above it, is the project still idle, is the
// worktree still the same linked worktree of the same repository.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "sorvane/clean/recheck.h"
#include "sorvane/model.h"

namespace sorvane::git {
class Git;
}

namespace sorvane::clean {
class Pin;
}

namespace sorvane::clean::recheck {

// What GitHub says about a worktree's branch.
struct GhVerdict {
  enum class Kind {
    SquashMerged,  // squash-merged at exactly the worktree's HEAD
    MergedMoved,   // merged, but HEAD moved on or is another commit
    NotMerged,     // no merged pull request
    Unavailable,   // GitHub could not be asked
  };
  Kind kind = Kind::NotMerged;
  std::uint64_t number = 0;  // SquashMerged
  std::string url;           // SquashMerged
  std::string message;       // MergedMoved, Unavailable

  // "clean, squash-merged in PR #N", the message of MergedMoved, else nothing.
  std::optional<std::string> reason() const;
};

// The GitHub client as the re-check uses it: takes the git runner, the
// worktree folder and its branch ("" when none). The client that runs `gh`
// plugs in here.
using GhClient = std::function<GhVerdict(const sorvane::git::Git& git, const std::string& worktree, const std::string& branch)>;

// A project's status and reason as the scan would classify it now, from the
// git runner, the project folder, the current time (seconds, nanoseconds)
// and the dormant days; or an error text. The project scan's classifier
// plugs in here.
using ProjectStatusFn = std::function<Result<std::pair<Status, std::string>, std::string>(
    const sorvane::git::Git& git, const std::string& project, std::int64_t now_secs, std::uint32_t now_nanos,
    std::uint64_t dormant_days)>;

// The values every re-check of one item shares.
struct RecheckContext {
  std::string home;
  sorvane::git::Git* git = nullptr;  // absent when git could not be run
  std::uint64_t dormant_days = 30;
  std::optional<std::string> path_var;
  const GhClient* gh = nullptr;
  const ProjectStatusFn* project_status = nullptr;
  std::int64_t now_secs = 0;  // read once when the item's re-check begins
  std::uint32_t now_nanos = 0;
};

// A linked worktree's state, read again just before its removal.
struct WorktreeNow {
  Status status = Status::Review;
  std::string reason;
  std::optional<std::string> main_repo;
  // Set only when a squash merge had to be verified and could not be; the
  // item is then skipped with this text.
  std::optional<std::string> message;
};

// Git still ignores `target` inside `repo` and tracks nothing in it.
Check still_ignored(const RecheckContext& ctx, std::string_view repo, std::string_view target);

// No folder strictly between `project` and `target` holds a ".git" entry.
Check no_repo_between(std::string_view project, std::string_view target);
// The same, looked up in the folders that `pinned` holds open.
Check no_repo_between(std::string_view project, const Pin& pinned);

// The project's status and reason, classified again now; or an error text.
Result<std::pair<Status, std::string>, std::string> repo_status(const RecheckContext& ctx,
                                                                std::string_view project);

// The folder is still the linked worktree of `gitdir`, classified again now.
Result<WorktreeNow, std::string> worktree(const RecheckContext& ctx, std::string_view folder,
                                          std::string_view gitdir, bool verify_squash_merge);

}  // namespace sorvane::clean::recheck
