#include "sorvane/projects/repo_status.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/fs_meta.h"
#include "base/paths.h"
#include "sorvane/artifacts.h"
#include "sorvane/git_porcelain.h"
#include "sorvane/walk.h"
#include "sorvane/worktree/analyze.h"

namespace sorvane::projects {
namespace {

// Past this many entries an untracked folder is taken as changed just now:
// reading a huge generated tree to the end would cost more than it tells.
constexpr std::uint64_t kUntrackedEntryCap = 20000;

bool enterable(const std::string& path, const Entry& e) {
  if (e.kind != EntryKind::Dir) return false;
  if (e.name == ".git" || walk::is_default_skip_name(e.name) || artifacts::is_artifact_dir(e.name)) return false;
  // A nested checkout keeps its own changes; follows links on purpose, as git would.
  struct stat st;
  return ::stat(join_path(path, ".git").c_str(), &st) != 0;
}

double untracked_folder_secs(const std::string& folder) {
  double t = mtime_nofollow(folder);
  std::vector<std::string> stack{folder};
  std::uint64_t count = 0;
  while (!stack.empty()) {
    const std::string dir = std::move(stack.back());
    stack.pop_back();
    auto entries = walk::read_entries(dir);
    if (!entries) continue;
    for (const Entry& e : entries.value()) {
      if (++count > kUntrackedEntryCap) return DBL_MAX;
      std::string path = join_path(dir, e.name);
      t = std::max(t, mtime_nofollow(path));
      if (enterable(path, e)) stack.push_back(std::move(path));
    }
  }
  return t;
}

// A path that no longer exists (a deleted file) takes the time of its
// nearest existing folder inside the repository: deleting a file touches it.
double changed_path_secs(const std::string& dir, const std::string& full) {
  double t = mtime_nofollow(full);
  if (t != 0) return t;
  std::string at = full;
  for (;;) {
    std::string up = parent_path(at);
    if (up.empty() || paths_equal(up, at)) return 0;
    if (!at_or_below(up, dir)) return 0;
    t = mtime_nofollow(up);
    if (t > 0) return t;
    at = std::move(up);
  }
}

}  // namespace

Verdict classify(std::optional<std::int64_t> idle_days, std::uint64_t dormant_after_days) {
  if (!idle_days) return {Status::Review, "no git activity found for the project"};
  const auto cap = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto threshold = static_cast<std::int64_t>(std::min(dormant_after_days, cap));
  if (*idle_days < threshold) return {Status::Active, ""};
  return {Status::Removable,
          fmt::format("git-ignored; project idle {} {}", *idle_days, *idle_days == 1 ? "day" : "days")};
}

double mtime_nofollow(const std::string& path) { return fs::mtime_secs(path); }

std::optional<double> worktree_changes_secs(const git::Git& git, const std::string& dir) {
  const auto out = git.run_with_input(
      dir, {"status", "--porcelain", "-z", "--untracked-files=normal", "--ignore-submodules=none"});
  if (!out.success) return std::nullopt;

  // Output that is not a whole sequence of records is as good as no answer.
  const auto records = git::status_records(out.stdout);
  if (!records) return std::nullopt;

  double newest = 0;
  for (const auto& r : *records) {
    std::string_view path = r.path;
    const bool folder = path.back() == '/';
    if (folder) path.remove_suffix(1);
    const std::string full = join_path(dir, path);
    const double t = folder ? untracked_folder_secs(full) : changed_path_secs(dir, full);
    newest = std::max(newest, t);
  }
  return newest;
}

Verdict repo_status(const git::Git& git, const std::string& dir, std::chrono::system_clock::time_point now,
                    std::uint64_t dormant_after_days) {
  const double stamp = worktree::analyze::git_stamp_secs(join_path(dir, ".git"));
  double activity = worktree::analyze::activity_secs(git, dir, stamp);
  const double since_epoch = std::chrono::duration<double>(now.time_since_epoch()).count();
  const double now_secs = since_epoch > 0 ? since_epoch : 0;
  const auto changes = worktree_changes_secs(git, dir);
  if (!changes) return {Status::Review, "could not read git status"};
  activity = std::max(activity, std::min(*changes, now_secs));
  const auto idle = worktree::analyze::idle(now, activity);
  return classify(idle ? std::optional(idle->first) : std::nullopt, dormant_after_days);
}

}  // namespace sorvane::projects
