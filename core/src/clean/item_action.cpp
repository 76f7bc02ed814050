// The per-item re-check by guard, and the actions that follow it.
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/fs_meta.h"
#include "base/paths.h"
#include "base/process/program.h"
#include "base/utf8.h"
#include "sorvane/clean/delete.h"
#include "sorvane/clean/executor.h"
#include "sorvane/clean/pin.h"
#include "sorvane/clean/process.h"
#include "sorvane/clean/trash.h"
#include "sorvane/worktree/discover.h"

namespace sorvane::clean {

namespace {

using recheck::RecheckContext;

// Opens each refusal caused by a difference from the scan. checked_size adds it itself, so callers
// must pass that error on through skip and not changed_by, or the prefix would appear twice.
constexpr const char* kChanged = "changed since scan: ";

ItemResult skip(std::string message) { return ItemResult::skipped(std::move(message)); }
ItemResult changed_by(const std::string& refusal) { return skip(kChanged + refusal); }

using PinResult = Result<Pin, std::string>;

// The project's ".git" is still a folder: looked up in the pinned project
// when the item could be pinned, else by path (the item is skipped then).
bool still_a_repository(const PinResult& pinned, const std::string& project) {
  // A pin whose chain lacks the project yields -1 as well, and then the lookup by path decides.
  // Neither branch follows a link, so a ".git" that is a file or a symlink does not count as a
  // folder.
  struct stat st {};
  const int fd = pinned ? pinned->folder_fd(project) : -1;
  if (fd >= 0) return ::fstatat(fd, ".git", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  auto git = fs::lstat_path(join_path(project, ".git"));
  return git && S_ISDIR(git->st_mode);
}

// Holds one overload per guard kind; std::visit in try_one picks it. Each overload repeats the
// checks that suit its guard, cheapest first, and returns a skipped result at the first refusal.
// The overloads that pin end with confirm and dispose. The visitor keeps references only, so it
// must not outlive the try_one call that builds it.
struct GuardVisitor {
  const Executor& ex;
  const PlanItem& item;
  const RecheckContext& ctx;
  bool permanent;

  // The last step before an action: every pinned identity still holds.
  std::optional<ItemResult> confirm(const std::vector<CheckedTarget>& targets) const {
    // The hook runs before the comparison, so a change made while it runs is still noticed by
    // still_same.
    if (ex.after_recheck) ex.after_recheck(item);
    // All targets are confirmed before the first one is touched: one refusal leaves the whole item
    // as it was.
    for (const auto& t : targets) {
      if (auto r = t.pin->still_same(); !r) return changed_by(r.error());
    }
    return std::nullopt;
  }

  // The git re-checks of an artifact folder, run in the pinned repository
  // folder `repo`: still ignored, nothing tracked inside.
  std::optional<ItemResult> git_rechecks(const Pin& pinned, const std::string& repo) const {
    if (auto r = recheck::no_repo_between(repo, pinned); !r) return changed_by(r.error());
    // The handle is a path through the pin's open descriptor, so git works in the folder that was
    // pinned even if its name now leads elsewhere. For the item /r/a/b in the repository /r, the
    // path tested is the handle joined with a/b.
    const auto handle = pinned.handle(repo);
    const auto rel = relative_below(item.path, repo);
    if (!handle || !rel) return changed_by("not inside its repository");
    if (auto r = recheck::still_ignored(ctx, *handle, join_path(*handle, *rel)); !r) return changed_by(r.error());
    return std::nullopt;
  }

  // Measures the pinned artifact folder, confirms the pin and acts on it.
  ItemResult measure_and_dispose(PinResult pinned) const {
    // The caller must pass a pin that opened successfully, as it is dereferenced without a test.
    auto size = ex.checked_size(*pinned);
    if (!size) return skip(size.error());
    // The pin moves into shared ownership here, which keeps its descriptors open until dispose has
    // returned. `pinned` must not be used below this line.
    std::vector<CheckedTarget> one{{item.path, *size, std::make_shared<const Pin>(std::move(*pinned))}};
    if (auto refused = confirm(one)) return *refused;
    return ex.dispose(item.action, one);
  }

  ItemResult operator()(const Guard::Worktree& g) const {
    if (item.action != ActionKind::WorktreeRemove) return skip("internal: unexpected action for a worktree");
    if (auto r = recheck::protected_path(item.path, ex.home); !r) return skip(r.error());
    // The last argument tells the re-check whether the scan had recorded a merged pull request for
    // this worktree.
    auto now = recheck::worktree(ctx, item.path, g.gitdir, g.merged_pr.has_value());
    if (!now) return changed_by(now.error());
    // Only Removable will do here, because the worktree itself goes. The re-check's own message is
    // preferred over the general wording about the new status.
    if (now->status != Status::Removable) {
      if (now->message) return skip(*now->message);
      return skip(changed(now->status, now->reason));
    }
    // Looked at after the re-check and right before the removal, so an interrupt that arrives
    // during the git calls still stops this item.
    if (ex.interrupt && ex.interrupt->load()) return skip("not attempted: interrupted");
    // The repository found now must be the planned one, since the removal below is run from
    // g.main_repo.
    if (!now->main_repo || !worktree::discover::same_path(*now->main_repo, g.main_repo)) {
      return skip("changed since scan: it belongs to a different repository");
    }
    // A string in the result is a refusal and becomes a skip; an ItemResult is passed on
    // unchanged, whether it reports success or failure.
    auto out = ex.remove_worktree(ctx.git, g.main_repo, item.path, permanent);
    if (auto* text = std::get_if<std::string>(&out)) return skip(std::move(*text));
    return std::get<ItemResult>(std::move(out));
  }

  ItemResult operator()(const Guard::StripArtifact& g) const {
    if (auto r = recheck::protected_path(item.path, ex.home); !r) return skip(r.error());
    // The item must lie inside the worktree and may not be the worktree itself; the git re-checks
    // also need a path relative to it.
    if (!strictly_below(item.path, g.worktree)) return skip("not inside its worktree");
    // Pinned first, so that what the worktree re-check looked at is what
    // the final confirmation holds to; its refusal waits for its turn.
    PinResult pinned = Pin::open(item.path, true, std::nullopt);
    auto now = recheck::worktree(ctx, g.worktree, g.gitdir, false);
    if (!now) return changed_by(now.error());
    // Review is accepted here, unlike for the removal of a worktree, because the worktree stays
    // and only an ignored folder inside it goes. plan_strip lets the same status through.
    if (now->status != Status::Removable && now->status != Status::Review) {
      return skip(changed(now->status, now->reason));
    }
    if (!pinned) return changed_by(pinned.error());
    if (auto refused = git_rechecks(*pinned, g.worktree)) return *refused;
    return measure_and_dispose(std::move(pinned));
  }

  ItemResult operator()(const Guard::ProjectArtifact& g) const {
    if (auto r = recheck::protected_path(item.path, ex.home); !r) return skip(r.error());
    if (!strictly_below(item.path, g.project)) return skip("not inside its project");
    PinResult pinned = Pin::open(item.path, true, std::nullopt);
    // Asked before the pin's own error is reported, so a project that is no longer a repository
    // gets that message even when the pin failed too.
    if (!still_a_repository(pinned, g.project)) {
      return skip("changed since scan: the project is no longer a git repository");
    }
    if (!pinned) return changed_by(pinned.error());
    if (auto refused = git_rechecks(*pinned, g.project)) return *refused;
    // The handle has a value at this point: git_rechecks has already refused a pin without one for
    // this project.
    auto status = recheck::repo_status(ctx, *pinned->handle(g.project));
    if (!status) return skip(status.error());
    switch (status->first) {
      case Status::Removable:
        return measure_and_dispose(std::move(pinned));
      case Status::Active:
        return skip("changed since scan: the project was used recently");
      // Covers Review and Orphan too, so an artifact of a project needs a Removable status, which
      // is stricter than the rule for worktree artifacts.
      default:
        return skip(changed(status->first, status->second));
    }
  }

  ItemResult operator()(const Guard::Paths& g) const {
    std::vector<CheckedTarget> kept;
    // The two lists run in parallel: parents[i] is the resolved parent of paths[i], as filled in
    // by machine_item.
    const std::size_t n = std::min(item.paths.size(), g.parents.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& target = item.paths[i];
      if (auto r = recheck::protected_path(target, ex.home); !r) return skip(r.error());
      // No parent is recorded when it could not be resolved at planning time, and then there is
      // nothing to compare the present folder with.
      if (!g.parents[i]) return skip("could not verify its folder when planning");
      PinResult pinned = Pin::open(target, false, g.parents[i]);
      if (!pinned) {
        // This is the exact text Pin::open returns for ENOENT, so the two must be changed
        // together. A path that is already gone is passed over; any other refusal skips the whole
        // item, and nothing has been acted on yet because dispose runs after the loop.
        if (pinned.error() == "no longer exists") continue;
        return changed_by(pinned.error());
      }
      // Nested repositories are allowed here, whereas checked_size refuses them for artifact
      // folders.
      auto size = pinned->walk(recheck::NestedGit::Allow);
      if (!size) return changed_by(size.error());
      kept.push_back({target, *size, std::make_shared<const Pin>(std::move(*pinned))});
    }
    if (kept.empty()) return skip("already gone");
    if (auto refused = confirm(kept)) return *refused;
    return ex.dispose(item.action, kept);
  }

  ItemResult operator()(const Guard::Command& g) const {
    if (item.action != ActionKind::Command || item.command.empty()) {
      return skip("internal: unexpected action for a command");
    }
    // A folder is set only if the finding's path was a real folder at planning time; without one
    // the command runs with no such check.
    if (g.folder && !fs::lstat_path(*g.folder)) return skip("already gone");
    const auto program = sorvane::process::find_program(item.command.front(), ex.path_var);
    if (!program) return skip(fmt::format("`{}` is no longer on PATH", item.command.front()));
    return ex.run_command(item, *program, g.folder);
  }
};

}  // namespace

// Builds the skip text from the new status and adds the reason in parentheses only if there is
// one, so no empty pair is printed.
std::string changed(Status status, std::string_view reason) {
  if (reason.empty()) return fmt::format("changed since scan: now {}", to_text(status));
  return fmt::format("changed since scan: now {} ({})", to_text(status), reason);
}

// The test for lost path bytes comes before any guard runs, because such a path may name another
// file or none, and no re-check of it would mean anything.
ItemResult Executor::try_one(const PlanItem& item, const RecheckContext& ctx, bool permanent) const {
  if (item.guard.text_only_paths) return skip(std::string(kTextOnlyPaths));
  return std::visit(GuardVisitor{*this, item, ctx, permanent}, item.guard.value);
}

// Measures an artifact folder through its pin and refuses nested repositories. The error already
// carries the "changed since scan" prefix.
Result<std::uint64_t, std::string> Executor::checked_size(const Pin& pinned) const {
  auto r = pinned.walk(recheck::NestedGit::Refuse);
  if (!r) return fail(kChanged + r.error());
  return *r;
}

// Acts on each target in turn and goes on after a failure. With targets of 100 and 50 bytes where
// the second fails, the result is Failed with freed_bytes 100, and it still names the destination
// of the first. The caller must have run confirm just before.
ItemResult Executor::dispose(ActionKind action, const std::vector<CheckedTarget>& targets) const {
  ItemResult res;
  std::vector<std::string> destinations;
  std::vector<std::string> errors;
  for (const auto& t : targets) {
    std::string dest;
    std::string error;
    if (!t.pin) {
      error = "internal: not re-checked";
    } else if (action == ActionKind::Trash) {
      // The trasher gets the open parent folder, the name in it and the expected device and inode
      // numbers, so it need not look the path up again.
      const TrashEntry entry{t.pin->parent_fd(), t.pin->name(), t.pin->origin(),
                             std::make_pair(t.pin->dev(), t.pin->ino())};
      auto moved = trasher->trash_at(entry);
      if (moved) {
        dest = moved->destination;
        res.trashed.push_back(Trashed{t.path, moved->location, moved->identity});
      } else {
        error = moved.error();
      }
    } else if (action == ActionKind::Delete) {
      if (auto r = delete_pinned(*t.pin); r) {
        dest = "deleted permanently";
      } else {
        error = r.error();
      }
    } else {
      error = "internal: not a trash or delete action";
    }
    if (error.empty()) {
      res.freed_bytes += t.size;
      // Targets often share a destination; each is listed once, in the order first seen.
      if (std::find(destinations.begin(), destinations.end(), dest) == destinations.end()) {
        destinations.push_back(dest);
      }
    } else {
      errors.push_back(fmt::format("{}: {}", lossy_utf8(t.path), error));
    }
  }
  if (!destinations.empty()) res.destination = fmt::format("{}", fmt::join(destinations, ", "));
  if (!errors.empty()) {
    res.outcome = Outcome::Failed;
    res.message = fmt::format("{}", fmt::join(errors, "; "));
  } else {
    res.outcome = Outcome::Done;
    res.message = action == ActionKind::Delete ? "deleted permanently" : "moved to the Trash";
  }
  return res;
}

// Runs the item's command and reports the bytes it freed. item.command must hold at least one
// word, which the Command guard checks before calling; `program` is the resolved path of that
// word.
ItemResult Executor::run_command(const PlanItem& item, const std::string& program,
                                 const std::optional<std::string>& folder) const {
  process::RunSpec spec;
  spec.program = program;
  spec.args.assign(item.command.begin() + 1, item.command.end());
  // These settings keep Corepack from writing a version pin into a project, from refusing a
  // package manager other than the project's own, and from waiting at a download prompt.
  spec.env = {{"COREPACK_ENABLE_AUTO_PIN", "0"},
              {"COREPACK_ENABLE_STRICT", "0"},
              {"COREPACK_ENABLE_DOWNLOAD_PROMPT", "0"}};
  spec.timeout = command_timeout;
  ItemResult res;
  res.destination = "command";
  // Failed is the starting value, so the early returns for a timeout or a bad exit need not set
  // it; only a finished, successful run reaches Done.
  res.outcome = Outcome::Failed;
  auto out = process::run(spec);
  if (!out) {
    // A download shim is refused before anything starts: nothing was tried.
    if (out.error().kind == process::RunError::Kind::DownloadShim) res.outcome = Outcome::Skipped;
    res.message = fmt::format("could not run `{}`: {}", item.command.front(), out.error().text());
    return res;
  }
  if (out->timed_out) {
    res.message = fmt::format(
        "timed out after {}s", std::chrono::duration_cast<std::chrono::seconds>(command_timeout).count());
    return res;
  }
  const std::string summary = out->summary();
  if (!out->success) {
    const std::string label = out->exited ? fmt::format("exit {}", out->code) : std::string("killed");
    res.message = summary.empty() ? label : fmt::format("{}: {}", label, summary);
    return res;
  }
  // What the folder still occupies after the command. It stays 0 when no folder was planned or the
  // folder is gone, and then the full planned size counts as freed.
  std::uint64_t remainder = 0;
  if (folder) {
    if (auto st = fs::lstat_path(*folder)) {
      if (S_ISDIR(st->st_mode)) {
        if (auto m = recheck::measure_dir(*folder)) remainder = m->bytes;
      } else {
        remainder = fs::allocated_bytes(*st);
      }
    }
  }
  res.outcome = Outcome::Done;
  // The test avoids unsigned wrap-around when the folder has grown: 500 planned and 120 left gives
  // 380, while 500 planned and 600 left gives 0.
  res.freed_bytes = item.size_bytes > remainder ? item.size_bytes - remainder : 0;
  res.message = summary.empty() ? std::string("ok") : summary;
  return res;
}

}  // namespace sorvane::clean
