/*
 * Asks git and the filesystem again whether an earlier verdict on a project, an ignored folder or
 * a worktree still holds. The functions are independent of each other and take their tools and the
 * current time from RecheckContext. A missing git makes a check that needs it fail, while a
 * missing gh only leaves a message. worktree is the longest path: it confirms that the folder
 * still belongs to the expected repository, analyses and classifies it anew, and may then let gh
 * raise the result to Removable.
 */
#include "sorvane/clean/repo_recheck.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

#include <fmt/format.h>

#include "base/fs_meta.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "sorvane/artifacts.h"
#include "sorvane/clean/pin.h"
#include "sorvane/git.h"
#include "sorvane/worktree/analyze.h"
#include "sorvane/worktree/classify.h"
#include "sorvane/worktree/discover.h"

namespace sorvane::clean::recheck {

namespace {

constexpr const char* kNoGit = "git could not be run, so it can't be re-checked";

}  // namespace

// Only the two merged kinds have a reason; for the others the caller gets nullopt.
std::optional<std::string> GhVerdict::reason() const {
  switch (kind) {
    case Kind::SquashMerged:
      return fmt::format("clean, squash-merged in PR #{}", number);
    case Kind::MergedMoved:
      return message;
    default:
      return std::nullopt;
  }
}

// Both conditions are needed: an ignore rule does not affect files git already tracks, so an
// ignored folder can still hold committed work.
Check still_ignored(const RecheckContext& ctx, std::string_view repo, std::string_view target) {
  if (!ctx.git) return fail(std::string(kNoGit));
  bool ignored = false;
  for (const auto& p : artifacts::ignored_subset(*ctx.git, std::string(repo), {std::string(target)})) {
    if (paths_equal(p, target)) ignored = true;
  }
  if (!ignored) return fail(std::string("git no longer ignores it"));
  const auto rel = relative_below(target, repo);
  if (!rel) return fail(std::string("not inside its repository"));
  // Literal magic: brackets or an asterisk in a folder name are not wildcards.
  const std::string pathspec = ":(literal)" + *rel;
  // ls-files also succeeds when nothing matches, so success with empty output is the passing case,
  // and a single tracked file is enough to fail.
  const auto out = ctx.git->run_with_input(std::string(repo), {"ls-files", "-z", "--", pathspec}, std::nullopt);
  if (!out.success) return fail(std::string("could not list the files git tracks in it"));
  if (!out.stdout.empty()) return fail(std::string("it contains files tracked by git"));
  return Unit{};
}

// Checks the folders strictly between the two. For project /p and target /p/a/b/out it looks for
// .git in /p/a/b and then /p/a; the project and the target itself are left out.
Check no_repo_between(std::string_view project, std::string_view target) {
  std::string folder = parent_path(target);
  while (!folder.empty() && strictly_below(folder, project)) {
    if (fs::lstat_path(join_path(folder, ".git"))) {
      return fail(fmt::format("it now belongs to a nested repository ({})", lossy_utf8(folder)));
    }
    std::string up = parent_path(folder);
    // Stops the climb if the parent is the folder itself, which would otherwise loop forever.
    if (paths_equal(up, folder)) break;
    folder = std::move(up);
  }
  return Unit{};
}

// Same rule as the overload above, but looks through the descriptors held by the pin, so renaming
// or replacing a folder on the path does not change which folders are examined.
Check no_repo_between(std::string_view project, const Pin& pinned) {
  const auto folders = pinned.folders_below(project);
  // Innermost first, as the walk up from the target meets them.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    struct stat st {};
    if (::fstatat(it->second, ".git", &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return fail(fmt::format("it now belongs to a nested repository ({})", lossy_utf8(it->first)));
    }
  }
  return Unit{};
}

Result<std::pair<Status, std::string>, std::string> repo_status(const RecheckContext& ctx,
                                                                std::string_view project) {
  if (!ctx.git) return fail(std::string(kNoGit));
  // Two tests: the callback may be absent, or present but empty.
  if (!ctx.project_status || !*ctx.project_status) {
    return fail(std::string("the project's activity could not be re-checked"));
  }
  return (*ctx.project_status)(*ctx.git, std::string(project), ctx.now_secs, ctx.now_nanos, ctx.dormant_days);
}

// Cheap filesystem checks come first, and git runs only once the folder is known to point at
// gitdir. An error means the worktree can't be judged; a worktree that should be kept is still a
// result, told by its status.
Result<WorktreeNow, std::string> worktree(const RecheckContext& ctx, std::string_view folder,
                                          std::string_view gitdir, bool verify_squash_merge) {
  if (auto r = real_target(folder, true, std::nullopt); !r) return fail("worktree folder " + r.error());
  const std::string dot_git = join_path(folder, ".git");
  auto st = fs::lstat_path(dot_git);
  // A linked worktree has a .git file, while a main checkout has a .git folder and is refused
  // here.
  if (!st || !S_ISREG(st->st_mode)) return fail(std::string("its .git file is gone or changed"));
  const auto pointer = worktree::discover::read_gitdir_pointer(dot_git);
  if (!pointer) return fail(std::string("its .git file is gone or changed"));
  if (!worktree::discover::same_path(*pointer, std::string(gitdir))) {
    return fail(std::string("it now points at a different git repository"));
  }
  const worktree::Candidate cand{std::string(folder), std::string(gitdir)};
  const worktree::PreGit pre = worktree::analyze::read_pre_git(cand);
  if (!pre.present) return fail(std::string("its git metadata is gone (orphan)"));
  if (!ctx.git) return fail(std::string(kNoGit));

  // A new cache for each call, so no answer from an earlier analysis is reused.
  worktree::RepoCache cache;
  const auto now_tp = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(ctx.now_secs) +
                                                                      std::chrono::nanoseconds(ctx.now_nanos)));
  const worktree::Analysis a = worktree::analyze::analyze(*ctx.git, cache, cand, pre, now_tp);
  auto [status, reason] = worktree::classify::classify(a, ctx.dormant_days);
  WorktreeNow now{status, std::move(reason), pre.main_repo, std::nullopt};

  // gh is consulted only if the caller asked for it and commit_safety_only holds for this
  // analysis; otherwise the classification stands.
  if (verify_squash_merge && worktree::classify::commit_safety_only(a, ctx.dormant_days)) {
    if (!ctx.gh || !*ctx.gh) {
      // Not a failure: the status from classify stays, and the message tells why it could not be
      // improved.
      now.message =
          "gh is not available to re-verify the squash merge (install gh and sign in, or drop --no-gh / "
          "--offline)";
    } else {
      const GhVerdict v = (*ctx.gh)(*ctx.git, std::string(folder), a.branch.value_or(""));
      // Only SquashMerged changes the status. Unavailable adds a message, and the remaining kinds
      // leave the result as classify gave it.
      if (v.kind == GhVerdict::Kind::SquashMerged) {
        now.status = Status::Removable;
        now.reason = v.reason().value_or("");
      } else if (v.kind == GhVerdict::Kind::Unavailable) {
        now.message = fmt::format("could not re-verify the squash merge: {}", v.message);
      }
    }
  }
  return now;
}

}  // namespace sorvane::clean::recheck
