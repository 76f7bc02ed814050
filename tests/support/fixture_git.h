#pragma once
// Git repositories for tests, built with the real git inside a TempDir.
//
// Every git this builder starts gets an environment of its own: HOME and
// XDG_CONFIG_HOME inside the temporary folder, no system configuration, fixed
// author and committer, UTC. Nothing of the user's configuration leaks in and
// nothing outside the temporary folder is written. Any failing git command
// throws std::runtime_error with git's own error text, so a broken fixture
// fails the test loudly instead of testing the wrong thing.
//
// Paths given as `repo`/`dir` are absolute (as returned by the builder);
// `rel` arguments are relative to the TempDir.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"

namespace sorvane::testing {

// A fixed old date (2020-01-01T00:00:00Z) for commits whose date does not matter.
inline constexpr std::int64_t kOldDate = 1577836800;
inline constexpr std::int64_t kDay = 86400;

struct GitRun {
  int code = -1;
  std::string out;
  std::string err;
};

class GitFixture {
 public:
  // Requires git on PATH (throws otherwise); see `available`.
  explicit GitFixture(const TempDir& tmp);

  static bool available();  // git can be found on PATH

  const TempDir& tmp() const { return tmp_; }
  const std::string& home() const { return home_; }

  // Points the current process at the isolated HOME and configuration, so
  // that code under test which inherits the environment (the git runner)
  // never reads the user's configuration. Tests run one per process.
  void isolate_process_env() const;

  // Runs `git -C dir args...`; `date` (Unix seconds, 0 = now) becomes both
  // author and committer date.
  GitRun try_git(std::string_view dir, const std::vector<std::string>& args, std::int64_t date = 0) const;
  // As try_git, but throws unless git exits 0; returns stdout.
  std::string git(std::string_view dir, const std::vector<std::string>& args, std::int64_t date = 0) const;

  // A new repository at `rel` whose first branch is `branch`; no commits.
  std::string init(std::string_view rel, std::string_view branch = "main") const;
  // A bare repository at `rel`, to serve as a remote.
  std::string init_bare(std::string_view rel) const;
  // init + one commit of README at `date`.
  std::string repo_with_commit(std::string_view rel, std::int64_t date = kOldDate,
                               std::string_view branch = "main") const;

  // Writes `file` (relative to dir) with `contents`, stages everything in the
  // work tree and commits it at `date`.
  void commit(std::string_view dir, std::string_view file, std::string_view contents,
              std::int64_t date = kOldDate, std::string_view message = "change") const;
  // Writes a file in a work tree without staging it.
  std::string write(std::string_view dir, std::string_view file, std::string_view contents) const;

  void branch(std::string_view repo, std::string_view name, std::string_view start = "HEAD") const;
  void checkout(std::string_view dir, std::string_view name) const;
  std::string head(std::string_view dir) const;  // commit id of HEAD

  // A bare repository at `bare_rel` added to `repo` as `remote_name`.
  std::string add_remote(std::string_view repo, std::string_view bare_rel,
                         std::string_view remote_name = "origin") const;
  // Pushes `branch` and makes it the upstream of the local branch.
  void push(std::string_view dir, std::string_view branch, std::string_view remote_name = "origin") const;
  // Sets refs/remotes/<remote>/HEAD to <remote>/<branch>, as a clone does.
  void set_remote_head(std::string_view repo, std::string_view branch,
                       std::string_view remote_name = "origin") const;

  // `git worktree add` of a new branch `branch` (from `start`) at `rel`.
  // Returns the worktree folder.
  std::string add_worktree(std::string_view repo, std::string_view rel, std::string_view branch,
                           std::string_view start = "HEAD") const;
  // The same for an existing branch or a commit (detached when `detach`).
  std::string add_worktree_existing(std::string_view repo, std::string_view rel, std::string_view commitish,
                                    bool detach = false) const;
  // The worktree's gitdir, read from its .git file (absolute).
  std::string gitdir_of(std::string_view worktree) const;
  // Sets the modification times of index, HEAD and logs/HEAD in a gitdir
  // (those present), which is what a worktree's activity stamp is read from.
  void stamp_gitdir(std::string_view gitdir, std::int64_t secs) const;
  void lock_worktree(std::string_view repo, std::string_view worktree) const;
  // Deletes the worktree folder but leaves its record: a stale record.
  void delete_worktree_folder(std::string_view worktree) const;
  // Deletes the record (gitdir) but leaves the folder: an orphan.
  void delete_gitdir(std::string_view worktree) const;

  // Squash-merges `branch` into the branch checked out in `dir` as one new
  // commit at `date`; `branch` itself is left as it was (a squash-merged PR).
  void squash_merge(std::string_view dir, std::string_view branch, std::int64_t date = kOldDate) const;
  // A true merge (fast-forward when possible).
  void merge(std::string_view dir, std::string_view branch, std::int64_t date = kOldDate) const;

  // Writes .gitignore in `dir` with one pattern a line.
  void gitignore(std::string_view dir, const std::vector<std::string>& patterns) const;

 private:
  std::vector<std::string> env(std::int64_t date) const;

  const TempDir& tmp_;
  std::string git_;
  std::string home_;
};

}  // namespace sorvane::testing
