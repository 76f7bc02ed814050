/*
 * Finds linked git worktrees, from two sides. A parallel walk notes folders with a ".git" entry
 * and follows ".git" files to their gitdirs; then read_records goes through the worktree records
 * of the repositories found, which adds worktrees the walk did not meet and reports records whose
 * folder is gone. Both sides meet in Collected::linked, which becomes the candidate list.
 * resolve_roots prepares root lists, dropping missing, repeated and nested ones.
 */
#include "sorvane/worktree/discover.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/fs_meta.h"
#include "base/parse_int.h"
#include "base/process/text.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "sorvane/artifacts.h"

namespace sorvane::worktree {
namespace {

bool below_any(std::string_view path, const std::vector<std::string>& dirs) {
  return std::any_of(dirs.begin(), dirs.end(), [&](const std::string& d) { return at_or_below(path, d); });
}

// What the visitor collects; one mutex, never held while reading the disk.
struct Collected {
  std::mutex mu;
  std::vector<std::string> artifact_dirs;
  // Folders just below the depth limit, which the walk saw by name but did not open.
  std::vector<std::string> frontier;
  std::map<std::string, std::string, PathLess> linked;  // worktree folder -> gitdir
  PathSet repos;
  // Holds a folder with a ".git" entry of whatever kind; repos holds those where that entry is a
  // folder.
  PathSet checkouts;
};

// Called from several walk threads at once. Results are gathered in locals and the lock is taken
// just to append them.
void visit(Collected& c, const std::vector<std::string>& skip_paths, std::uint32_t limit, const std::string& dir,
           std::uint32_t depth, const std::vector<Entry>& entries) {
  std::vector<std::string> found;
  for (const auto& e : entries)
    if (e.kind == EntryKind::Dir && artifacts::is_artifact_dir(e.name)) found.push_back(join_path(dir, e.name));
  if (!found.empty()) {
    std::lock_guard lock(c.mu);
    c.artifact_dirs.insert(c.artifact_dirs.end(), found.begin(), found.end());
  }
  if (depth >= limit) {
    // The vector is reused, so the artifact folders already stored must be cleared out first.
    found.clear();
    for (const auto& e : entries)
      if (e.kind == EntryKind::Dir && !walk::is_default_skip_name(e.name)) found.push_back(join_path(dir, e.name));
    if (!found.empty()) {
      std::lock_guard lock(c.mu);
      c.frontier.insert(c.frontier.end(), found.begin(), found.end());
    }
  }
  const auto git = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.name == ".git"; });
  if (git == entries.end()) return;
  {
    std::lock_guard lock(c.mu);
    c.checkouts.insert(dir);
  }
  if (git->kind == EntryKind::Dir) {
    std::lock_guard lock(c.mu);
    c.repos.insert(dir);
  } else if (git->kind == EntryKind::File) {
    // The pointer is read before the lock is taken, so a slow disk does not hold up other
    // visitors.
    auto pointer = discover::read_gitdir_pointer(join_path(dir, ".git"));
    if (pointer && !below_any(*pointer, skip_paths) && discover::is_linked_worktree_gitdir(*pointer)) {
      std::lock_guard lock(c.mu);
      c.linked[dir] = std::move(*pointer);
    }
  }
}

// Handles one main repository. It runs after the walk, on one thread, and so touches c without the
// mutex. A repository without a worktrees folder is simply left.
void read_records(const std::string& repo, const std::vector<std::string>& skip_paths, Collected& c,
                  std::vector<StaleMetadata>& stale) {
  const std::string admin = join_path(join_path(repo, ".git"), "worktrees");
  auto listed = walk::read_entries(admin);
  if (!listed) return;
  std::vector<std::string> names;
  for (auto& e : *listed) names.push_back(std::move(e.name));
  // Directory order is arbitrary; sorting gives the stale list a stable order.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    const std::string rec = join_path(admin, n);
    const auto text = fs::read_file(join_path(rec, "gitdir"));  // raw: folder names need not be UTF-8
    if (!text) continue;
    // The record names the worktree's ".git" file, not its folder: "/w/feat/.git" leads to the
    // worktree /w/feat.
    const std::string target = discover::absolutize(rec, process::trim_space(*text));
    const std::string wt = path_components(target).size() > 1 ? parent_path(target) : std::string();
    // Tested before the folder is looked up, so a worktree path below a skipped folder is not
    // touched on disk.
    if (below_any(wt, skip_paths)) continue;
    if (fs::is_folder(wt)) {
      const auto pointer = discover::read_gitdir_pointer(join_path(wt, ".git"));
      // A folder that now belongs to another record or repository is not ours.
      if (!pointer || !discover::same_path(*pointer, rec)) continue;
      // try_emplace leaves an entry the walk has already made under this path as it is.
      c.linked.try_emplace(fs::canonical_or_same(wt), rec);
    } else if (!fs::lstat_path(join_path(rec, "locked"))) {
      // Reached when the folder is missing and the record has no "locked" file. A lock tells git
      // to keep the record, for instance for a worktree on a drive that is not mounted.
      stale.push_back(StaleMetadata{repo, lossy_utf8(n), wt,
                                    Cleanup::run({"git", "-C", lossy_path(repo), "worktree", "prune"})});
    }
  }
}

}  // namespace

ScanOptions ScanOptions::make(std::vector<std::string> roots) {
  ScanOptions o;
  o.roots = std::move(roots);
  o.now = std::chrono::system_clock::now();
  if (const auto limit = test_git_timeout(std::getenv("SORVANE_TEST_GIT_TIMEOUT_MS"))) o.git_timeout = *limit;
  return o;
}

// Accepts 1 to 86,400,000 milliseconds. Unset, unparsable, zero or larger values give none, and
// ScanOptions::make then keeps its default.
std::optional<std::chrono::milliseconds> test_git_timeout(const char* value) {
  if (!value) return std::nullopt;
  const auto ms = parse_u64(value);
  // Whole days at most: the limit only ever needs to be shorter than the default.
  if (!ms || *ms == 0 || *ms > 86'400'000) return std::nullopt;
  return std::chrono::milliseconds(static_cast<std::int64_t>(*ms));
}

// Roots /a, /a/b and /c all land in resolved, but top keeps /a and /c, so that walking top does
// not visit /a/b twice. Roots that do not resolve to a folder go to missing, spelled as given.
ResolvedRoots resolve_roots(const std::vector<std::string>& roots) {
  ResolvedRoots r;
  for (const auto& root : roots) {
    const auto real = fs::canonical(root);
    if (!real || !fs::is_folder(*real)) {
      r.missing.push_back(root);
      continue;
    }
    // The nesting test below relies on this: two equal roots would each count as nested in the
    // other, and both would fall out of top.
    const bool seen = std::any_of(r.resolved.begin(), r.resolved.end(),
                                  [&](const std::string& p) { return paths_equal(p, *real); });
    if (!seen) r.resolved.push_back(*real);
  }
  for (std::size_t i = 0; i < r.resolved.size(); ++i) {
    bool nested = false;
    for (std::size_t j = 0; j < r.resolved.size() && !nested; ++j)
      nested = j != i && at_or_below(r.resolved[i], r.resolved[j]);
    if (!nested) r.top.push_back(r.resolved[i]);
  }
  return r;
}

namespace discover {

Discovery discover(const std::vector<std::string>& roots, std::uint32_t max_depth, const Progress& progress) {
  WalkOptions options = WalkOptions::defaults();
  options.max_depth = max_depth;
  const std::vector<std::string>& skip_paths = options.skip_paths;

  Collected c;
  Discovery d;
  d.stats = walk::walk(roots, options, progress,
                       [&](const std::string& dir, std::uint32_t depth, const std::vector<Entry>& entries) {
                         visit(c, skip_paths, max_depth, dir, depth, entries);
                       });
  // Tasks finish in varying order, so the list is sorted once the walk is over.
  std::sort(c.artifact_dirs.begin(), c.artifact_dirs.end(), PathLess{});
  // Must come before the loop over linked, since it adds entries there.
  for (const auto& repo : c.repos) read_records(repo, skip_paths, c, d.stale);
  for (auto& [path, gitdir] : c.linked) {
    // Repeated here because read_records stores the canonical folder, which can lie below a
    // skipped path even if the recorded spelling did not.
    if (below_any(path, skip_paths) || below_any(gitdir, skip_paths)) continue;
    d.candidates.push_back(Candidate{path, gitdir});
  }
  d.artifact_dirs = std::move(c.artifact_dirs);
  d.frontier = std::move(c.frontier);
  d.repos = std::move(c.repos);
  d.checkouts = std::move(c.checkouts);
  return d;
}

// Reads the first line of a ".git" file. "gitdir: ../repo/.git/worktrees/w" in /p/w/.git gives
// /p/repo/.git/worktrees/w. An unreadable or empty file, or another prefix, gives none.
std::optional<std::string> read_gitdir_pointer(const std::string& dot_git_file) {
  const auto bytes = fs::read_file(dot_git_file);
  if (!bytes || bytes->empty()) return std::nullopt;
  // Kept as raw bytes: text decoding would turn a folder name that is not
  // UTF-8 into a path that does not exist.
  std::string_view line(*bytes);
  if (const auto nl = line.find('\n'); nl != std::string_view::npos) {
    line = line.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  line = process::trim_space(line);
  constexpr std::string_view kPrefix = "gitdir:";
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view rest = process::trim_space(line.substr(kPrefix.size()));
  if (path_components(dot_git_file).size() < 2) return std::nullopt;
  return absolutize(parent_path(dot_git_file), rest);
}

// Works on the text alone, without resolving symbolic links or asking whether the path exists.
// Base /r/.git/worktrees/w with "../.." gives /r/.git; a relative base gives a relative result.
std::string absolutize(std::string_view base, std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  const std::string joined = absolute ? std::string(path) : join_path(base, path);
  const auto parts = path_components(joined);
  const bool rooted = !parts.empty() && parts[0] == "/";
  std::vector<std::string_view> out;
  for (std::size_t i = rooted ? 1 : 0; i < parts.size(); ++i) {
    const auto part = parts[i];
    if (part == "..") {
      // A ".." that has nothing left to remove stays, at the root too.
      if (!out.empty() && out.back() != "..")
        out.pop_back();
      else
        out.push_back(part);
    } else {
      out.push_back(part);
    }
  }
  std::string result = rooted ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '/';
    result += out[i];
  }
  return result;
}

// Tells linked worktrees from submodules, which also use a ".git" file: /r/.git/worktrees/w
// passes, /r/.git/modules/lib does not.
bool is_linked_worktree_gitdir(std::string_view gitdir) {
  const auto parts = path_components(gitdir);
  return parts.size() >= 2 && parts[parts.size() - 2] == "worktrees";
}

// Compares the text first, which needs no disk access. After that both paths must resolve; two
// that fail to do so are not the same.
bool same_path(const std::string& a, const std::string& b) {
  if (paths_equal(a, b)) return true;
  const auto ca = fs::canonical(a), cb = fs::canonical(b);
  return ca && cb && paths_equal(*ca, *cb);
}

}  // namespace discover
}  // namespace sorvane::worktree
