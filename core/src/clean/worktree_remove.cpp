/*
 * Removes a git worktree through git itself, after moving its ignored files to the Trash unless
 * the removal is permanent. remove_worktree first walks the folder for its checks and size, then
 * asks git status for ignored entries, moves those worth keeping, and only then runs worktree
 * remove and worktree prune. The order matters: git deletes the ignored files along with the
 * folder, so each rescue must succeed before git runs. What has been moved is collected on the
 * way, so that later failures can still report it.
 */
#include "sorvane/clean/worktree_remove.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/fs_meta.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "sorvane/artifacts.h"
#include "sorvane/clean/executor.h"
#include "sorvane/clean/process.h"
#include "sorvane/clean/trash.h"
#include "sorvane/git.h"
#include "sorvane/git_porcelain.h"

namespace sorvane::clean {

namespace worktree_remove {

// Shows at most five paths and the full count: seven moved entries give "; 7 ignored entries were
// already moved to the Trash (a, b, c, d, e, …)". Gives empty text when nothing was moved, so
// callers can append it without a test.
std::string moved_note(const std::vector<std::string>& moved, std::string_view worktree) {
  if (moved.empty()) return {};
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < moved.size() && i < 5; ++i) {
    const std::string& p = moved[i];
    shown.push_back(lossy_utf8(relative_below(p, worktree).value_or(p)));
  }
  return fmt::format("; {} ignored {} already moved to the Trash ({}{})", moved.size(),
                     moved.size() == 1 ? "entry was" : "entries were", fmt::join(shown, ", "),
                     moved.size() >= 6 ? ", \u2026" : "");
}

// Gives nothing when the output cannot be parsed, which the caller must keep apart from an empty
// list: only the latter means there is nothing to rescue.
std::optional<std::vector<std::string>> ignored_entries(std::string_view status_z, std::string_view worktree) {
  const auto records = sorvane::git::status_records(status_z);
  if (!records) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& r : *records) {
    if (!r.ignored()) continue;
    std::string_view rel = r.path;
    // Git ends a folder with a slash; "dist/" becomes <worktree>/dist, so that file_name and the
    // later move see the folder itself.
    if (rel.back() == '/') rel.remove_suffix(1);
    out.push_back(join_path(worktree, rel));
  }
  return out;
}

}  // namespace worktree_remove

namespace {

constexpr const char* kDestination = "git worktree remove";

}  // namespace

// A plain text result means nothing was touched yet. From the first rescue on, failures come as an
// ItemResult instead, because entries may already be in the Trash and must be listed.
RemoveOutcome Executor::remove_worktree(sorvane::git::Git* git, std::string_view main_repo, std::string_view worktree,
                                        bool permanent) const {
  auto walked = recheck::walk_checked(worktree, recheck::NestedGit::AllowTop);
  if (!walked) return fmt::format("kept the worktree: {}", walked.error());
  std::uint64_t size = *walked;

  std::vector<std::string> moved;
  std::vector<Trashed> trashed;
  std::uint64_t moved_bytes = 0;
  // Reads `moved` at the time of the call, so each message reflects the moves made so far.
  const auto note = [&] { return worktree_remove::moved_note(moved, worktree); };
  const auto failed = [&](std::string message) {
    ItemResult r;
    r.outcome = Outcome::Failed;
    r.destination = kDestination;
    r.message = std::move(message);
    r.trashed = trashed;
    return r;
  };

  if (!permanent) {
    if (!git) return std::string("git could not be run, so it can't be re-checked");
    const auto status = git->run_with_input(
        std::string(worktree), {"status", "--porcelain=v1", "-z", "--ignored", "--untracked-files=normal"},
        std::nullopt);
    auto ignored = status.success ? worktree_remove::ignored_entries(status.stdout, worktree) : std::nullopt;
    if (!ignored) return std::string("could not list its ignored files");
    std::vector<std::string> rescue;
    for (auto& path : *ignored) {
      auto st = fs::lstat_path(path);
      // Git deletes dependency and build folders with the worktree; they are
      // what the removal is for.
      if (st && S_ISDIR(st->st_mode) && artifacts::is_artifact_dir(file_name(path))) continue;
      // Leaves out the worktree folder itself and any path outside it.
      if (strictly_below(path, worktree)) rescue.push_back(std::move(path));
    }
    for (const auto& path : rescue) {
      // Measured before the move, since nothing is left at this path afterwards. A folder that
      // cannot be walked counts as 0.
      std::uint64_t bytes = 0;
      if (auto st = fs::lstat_path(path)) {
        if (S_ISDIR(st->st_mode)) {
          auto w = recheck::walk_checked(path, recheck::NestedGit::Allow);
          bytes = w ? *w : 0;
        } else {
          bytes = fs::allocated_bytes(*st);
        }
      }
      auto r = trasher->trash_to(path);
      // One failed move stops everything while the worktree still stands. Entries moved earlier
      // stay in the Trash and are listed in the result.
      if (!r) {
        return failed(fmt::format("kept the worktree: could not move ignored {} to the Trash first: {}{}",
                                  lossy_utf8(path), r.error(), note()));
      }
      trashed.push_back(Trashed{path, r->location, r->identity});
      moved.push_back(path);
      moved_bytes += bytes;
    }
    // Entries in the Trash still take up space, so they do not count as freed: 500 bytes with 120
    // moved leaves 380. The test keeps the unsigned difference from wrapping.
    size = size > moved_bytes ? size - moved_bytes : 0;
  }

  // The paths go to git as the exact bytes that were checked: a lossy text
  // form would name another folder, or none.
  const auto spec = [&](std::vector<std::string> tail) {
    process::RunSpec s;
    s.program = "git";
    // The two settings override the repository's own configuration, so neither a file system
    // monitor nor hooks run during the removal.
    s.args = {"--no-optional-locks", "-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null",
              "-C", std::string(main_repo)};
    s.args.insert(s.args.end(), tail.begin(), tail.end());
    s.env.emplace_back("GIT_TERMINAL_PROMPT", "0");
    for (const auto& kv : git_env) s.env.push_back(kv);
    s.env_remove = sorvane::git::repository_vars();
    s.timeout = git_timeout;
    return s;
  };

  auto removed = process::run(spec({"worktree", "remove", std::string(worktree)}));
  if (!removed) return failed(fmt::format("could not run git: {}{}", removed.error().text(), note()));
  if (!removed->success) {
    return failed(fmt::format("git worktree remove failed: {}{}",
                              removed->timed_out ? std::string("timed out") : removed->summary(), note()));
  }
  if (fs::lstat_path(worktree)) return failed("git reported success but the folder is still there");

  auto pruned = process::run(spec({"worktree", "prune"}));
  // A failed prune changes only the message; the folder is already gone, so the outcome stays
  // Done.
  const bool ok = pruned && pruned->success;
  ItemResult r;
  r.outcome = Outcome::Done;
  r.destination = kDestination;
  r.freed_bytes = size;
  r.message = ok ? "removed with `git worktree remove` and pruned; the branch is kept"
                 : "removed with `git worktree remove` (prune failed); the branch is kept";
  if (!moved.empty()) {
    std::string n = note();
    const std::string from = "already moved", to = "moved";
    // "Already" suits a failure but not a success. Only the first match is replaced, and it stands
    // before the listed paths, so a path with the same words stays intact.
    if (auto at = n.find(from); at != std::string::npos) n.replace(at, from.size(), to);
    r.message += n;
  }
  r.trashed = std::move(trashed);
  return r;
}

}  // namespace sorvane::clean
