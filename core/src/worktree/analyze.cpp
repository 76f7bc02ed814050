/*
 * Collects the git facts about one worktree that a later verdict rests on. read_pre_git works from
 * files in the gitdir without starting git; analyze then takes that PreGit and runs git commands
 * for activity, status, merge state and unpushed commits. Answers that hold for a whole repository
 * go through RepoCache, so its worktrees share them. A failed command leaves its field empty or
 * falls back to a file time rather than ending the analysis.
 */
#include "sorvane/worktree/analyze.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fs_meta.h"
#include "base/parse_int.h"
#include "base/process/text.h"
#include "base/read_file.h"
#include "base/utf8.h"

namespace sorvane::worktree {
namespace {

// Turns "ref: refs/heads/feature/x" into "feature/x". An unreadable HEAD, or one holding a bare
// commit id, gives "(detached)".
std::string branch_of_head(const std::string& gitdir) {
  const auto text = fs::read_text(join_path(gitdir, "HEAD"));
  if (!text) return "(detached)";
  const std::string_view head = process::trim_space(*text);
  constexpr std::string_view kRef = "ref:";
  if (head.substr(0, kRef.size()) != kRef) return "(detached)";
  std::string_view ref = process::trim_space(head.substr(kRef.size()));
  constexpr std::string_view kHeads = "refs/heads/", kRefs = "refs/";
  // The longer prefix is tried first, since "refs/" would match too and leave "heads/feature/x".
  // Other refs lose just "refs/", so "refs/remotes/o/x" becomes "remotes/o/x".
  if (ref.substr(0, kHeads.size()) == kHeads)
    ref.remove_prefix(kHeads.size());
  else if (ref.substr(0, kRefs.size()) == kRefs)
    ref.remove_prefix(kRefs.size());
  return std::string(ref);
}

// An unsigned decimal as git prints it: an optional "+", digits only.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return parse_u64(text);
}

}  // namespace

// The mutex guards the map lookup alone; compute runs under the cell's own once_flag. Callers with
// the same key wait for one computation, while other keys proceed in parallel. If compute throws,
// the flag stays unset and the next caller tries again.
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

// Takes the newest of three modification times, since different git operations touch different
// files. Starting from 0 matters: idle reads 0 as "no time known".
double git_stamp_secs(const std::string& gitdir) {
  double best = 0;
  for (const char* name : {"index", "logs/HEAD", "HEAD"}) best = std::max(best, fs::mtime_secs(join_path(gitdir, name)));
  return best;
}

PreGit read_pre_git(const Candidate& candidate) {
  PreGit pre;
  const std::string& g = candidate.gitdir;
  // Without a gitdir folder the default PreGit is returned, and present is not set.
  if (!fs::is_folder(g)) return pre;
  pre.stamp = git_stamp_secs(g);
  pre.branch = branch_of_head(g);
  // A path, so raw bytes: the repository's folder name need not be UTF-8.
  if (const auto common = fs::read_file(join_path(g, "commondir"))) {
    // commondir is usually relative to the gitdir: "../.." read in /r/.git/worktrees/w gives
    // /r/.git, and the main repository is then /r. A common directory with another name, as in a
    // bare repository, stands for the repository itself.
    const std::string dir = discover::absolutize(g, process::trim_space(*common));
    if (file_name(dir) == ".git") {
      if (path_components(dir).size() > 1) pre.main_repo = parent_path(dir);
    } else {
      pre.main_repo = dir;
    }
    pre.common_dir = dir;
  }
  pre.locked = fs::lstat_path(join_path(g, "locked")).ok();
  pre.present = true;
  return pre;
}

// Returns whole days since secs, with secs itself. A gap of 259,199 seconds is 2.99 days and gives
// 2; a time one second in the future floors to -1. The negated test below also turns NaN away.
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

// The later of HEAD's commit time and the file stamp. A branch without commits makes git log fail,
// and the stamp stands alone.
double activity_secs(const git::Git& git, const std::string& dir, double stamp) {
  const auto out = git.run_with_input(dir, {"log", "-1", "--format=%ct"});
  if (!out.success) return stamp;
  const auto commit = parse_count(out.text());
  if (!commit) return stamp;
  const auto secs = static_cast<double>(*commit);
  return secs > stamp ? secs : stamp;
}

// Prefers what the remote names as its default: "refs/remotes/origin/main" is returned as
// "origin/main". Otherwise the first of four usual names that resolves is taken, local ones before
// remote ones.
std::optional<std::string> default_branch(const git::Git& git, const std::string& dir) {
  const auto head = git.run_with_input(dir, {"symbolic-ref", "--quiet", "refs/remotes/origin/HEAD"});
  if (head.success) {
    std::string text = head.text();
    if (!text.empty()) {
      constexpr std::string_view kPrefix = "refs/remotes/";
      if (const auto at = text.find(kPrefix); at != std::string::npos) text.erase(at, kPrefix.size());
      return text;
    }
  }
  for (const char* name : {"main", "master", "origin/main", "origin/master"})
    if (git.run_with_input(dir, {"rev-parse", "--verify", "--quiet", name}).success) return std::string(name);
  return std::nullopt;
}

// The candidate's path is where git runs; pre must come from read_pre_git for the same candidate,
// since its stamp, branch, common directory and lock are used unchecked.
Analysis analyze(const git::Git& git, RepoCache& cache, const Candidate& candidate, const PreGit& pre,
                 std::chrono::system_clock::time_point now) {
  const std::string& dir = candidate.path;
  Analysis a;
  if (const auto since = idle(now, activity_secs(git, dir, pre.stamp))) {
    a.idle_days = since->first;
    a.last_activity = since->second;
  }

  const auto status = git.run_with_input(
      dir, {"status", "--porcelain", "--untracked-files=normal", "--ignore-submodules=none"});
  a.status_ok = status.success;
  // Counted from whatever came out, also when status failed.
  const std::string text = lossy_utf8(status.stdout);
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      // Porcelain output has one line per path, so a file that is both staged and edited again
      // ("MM") counts once. With untracked-files=normal, an untracked folder is one line however
      // much it holds.
      if (line.substr(0, 2) == "??")
        ++a.untracked;
      else
        ++a.changed;
    }
    // Past a last line without a newline this sets pos to size + 1, which ends the loop.
    pos = end + 1;
  }

  if (pre.branch && *pre.branch == ".invalid") {
    // Newer git writes this placeholder into HEAD and keeps the real ref elsewhere.
    const auto ref = git.run_with_input(dir, {"symbolic-ref", "--quiet", "--short", "HEAD"});
    a.branch = ref.success ? ref.text() : "(detached)";
  } else {
    a.branch = pre.branch;
  }

  // Linked worktrees have separate gitdirs but one common directory, so keying on the latter lets
  // them share an entry. Canonical form keeps two spellings of the path from making two entries.
  const std::string key_source = pre.common_dir.value_or(candidate.gitdir);
  const std::string key = fs::canonical_or_same(key_source);
  const RepoInfo& info = cache.get(key, [&] {
    RepoInfo r;
    r.default_branch = default_branch(git, dir);
    const auto remotes = git.run_with_input(dir, {"remote"});
    r.has_remote = remotes.success && !remotes.text().empty();
    return r;
  });
  a.has_remote = info.has_remote;

  // A ref name is outside data: one that begins with "-" would be read as an
  // option, so it is never asked about and the worktree stays unmerged.
  if (info.default_branch && !info.default_branch->starts_with('-') &&
      git.run_with_input(dir, {"merge-base", "--is-ancestor", "HEAD", *info.default_branch}).success)
    a.merged_into = info.default_branch;

  if (info.has_remote) {
    // Counts commits reachable from HEAD but from no remote-tracking ref. On failure unpushed
    // stays empty, which classify keeps apart from 0.
    const auto count = git.run_with_input(dir, {"rev-list", "--count", "HEAD", "--not", "--remotes"});
    if (count.success) a.unpushed = parse_count(count.text());
  }
  a.locked = pre.locked;
  return a;
}

}  // namespace analyze
}  // namespace sorvane::worktree
