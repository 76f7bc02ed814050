#include "sorvane/worktree/analyze.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "sorvane/parse_int.h"
#include "worktree/text.h"

namespace sorvane::worktree {
namespace {

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string branch_of_head(const std::string& gitdir) {
  const auto text = detail::read_text(join_path(gitdir, "HEAD"));
  if (!text) return "(detached)";
  const std::string_view head = detail::trim_white(*text);
  constexpr std::string_view kRef = "ref:";
  if (head.substr(0, kRef.size()) != kRef) return "(detached)";
  std::string_view ref = detail::trim_white(head.substr(kRef.size()));
  constexpr std::string_view kHeads = "refs/heads/", kRefs = "refs/";
  if (ref.substr(0, kHeads.size()) == kHeads)
    ref.remove_prefix(kHeads.size());
  else if (ref.substr(0, kRefs.size()) == kRefs)
    ref.remove_prefix(kRefs.size());
  return std::string(ref);
}

}  // namespace

const RepoInfo& RepoCache::get(const std::string& key, const std::function<RepoInfo()>& compute) {
  std::shared_ptr<Cell> cell;
  {
    std::lock_guard lock(mu_);
    auto& slot = cells_[key];
    if (!slot) slot = std::make_shared<Cell>();
    cell = slot;
  }
  std::call_once(cell->once, [&] { cell->info = compute(); });
  // Cells are never removed, so the reference outlives this call.
  return cell->info;
}

namespace analyze {

double git_stamp_secs(const std::string& gitdir) {
  double best = 0;
  for (const char* name : {"index", "logs/HEAD", "HEAD"}) {
    struct stat st;
    if (::lstat(join_path(gitdir, name).c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) continue;
    const double secs = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    if (secs > best) best = secs;
  }
  return best;
}

PreGit read_pre_git(const Candidate& candidate) {
  PreGit pre;
  const std::string& g = candidate.gitdir;
  if (!is_folder(g)) return pre;
  pre.stamp = git_stamp_secs(g);
  pre.branch = branch_of_head(g);
  if (const auto common = detail::read_text(join_path(g, "commondir"))) {
    const std::string dir = discover::absolutize(g, detail::trim_white(*common));
    if (file_name(dir) == ".git") {
      if (path_components(dir).size() > 1) pre.main_repo = parent_path(dir);
    } else {
      pre.main_repo = dir;
    }
    pre.common_dir = dir;
  }
  struct stat st;
  pre.locked = ::lstat(join_path(g, "locked").c_str(), &st) == 0;
  pre.present = true;
  return pre;
}

std::optional<std::pair<std::int64_t, double>> idle(std::chrono::system_clock::time_point now, double secs) {
  if (!(secs > 0)) return std::nullopt;
  const auto since_epoch = std::chrono::duration<double>(now.time_since_epoch()).count();
  const double now_secs = since_epoch > 0 ? since_epoch : 0;
  const double days = std::floor((now_secs - secs) / 86400.0);
  std::int64_t whole = 0;
  if (std::isnan(days)) {
    whole = 0;
  } else if (days >= 9223372036854775807.0) {
    whole = std::numeric_limits<std::int64_t>::max();
  } else if (days <= -9223372036854775808.0) {
    whole = std::numeric_limits<std::int64_t>::min();
  } else {
    whole = static_cast<std::int64_t>(days);
  }
  return std::make_pair(whole, secs);
}

}  // namespace analyze
}  // namespace sorvane::worktree
