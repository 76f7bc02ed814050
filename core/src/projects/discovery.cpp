/*
 * Completes the picture of git checkouts around folders that were already walked, then gives each
 * artifact folder to the repository that owns it. add_enclosing_repos climbs upward from the roots
 * and deep_search goes further down from the frontier; both add to the same two sets, `checkouts`
 * for folders holding a .git entry and `repos` for those where it is a directory. The upward step
 * comes first because deep_search chooses its roots from those sets. assign_artifacts reads the
 * finished sets and so comes last.
 */
#include "sorvane/projects/discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/paths.h"
#include "sorvane/artifacts.h"
#include "sorvane/walk.h"

namespace sorvane::projects {
namespace {

// How far below a frontier folder the deep search lists folders.
constexpr std::uint32_t kDeepSearchDepth = 6;

// The nearest proper ancestor of `path` that is in `checkouts`.
std::optional<std::string> nearest_checkout(const std::string& path, const worktree::PathSet& checkouts) {
  std::string at = path;
  for (;;) {
    std::string up = parent_path(at);
    // An empty parent, or one equal to the path itself, means the top is reached; without this
    // test the climb would not end.
    if (up.empty() || paths_equal(up, at)) return std::nullopt;
    if (checkouts.count(up)) return up;
    at = std::move(up);
  }
}

// Only the nearest checkout decides: below a linked worktree nested in a repository the answer is
// false, because the worktree is in `checkouts` but not in `repos`.
bool inside_main_repo(const std::string& path, const worktree::PathSet& repos, const worktree::PathSet& checkouts) {
  const auto holder = nearest_checkout(path, checkouts);
  return holder && repos.count(*holder);
}

}  // namespace

void add_enclosing_repos(const std::vector<std::string>& top, worktree::PathSet& repos,
                         worktree::PathSet& checkouts, std::vector<worktree::Candidate>& candidates) {
  for (const auto& root : top) {
    std::string d = parent_path(root);
    if (d.empty() || paths_equal(d, root)) continue;  // the file-system root has no parent
    for (;;) {
      const std::string dot_git = join_path(d, ".git");
      struct stat st;
      // lstat does not follow links, so a .git that is a symbolic link fits neither branch below
      // and the folder only joins `checkouts`.
      if (::lstat(dot_git.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
          const auto gitdir = worktree::discover::read_gitdir_pointer(dot_git);
          const bool known = std::any_of(candidates.begin(), candidates.end(),
                                         [&](const worktree::Candidate& c) { return paths_equal(c.path, d); });
          // A linked worktree points to <repo>/.git/worktrees/<name>, so the parent's name tells
          // it from a submodule, which points below "modules". Two roots inside one worktree reach
          // it twice, hence `known`.
          if (gitdir && file_name(parent_path(*gitdir)) == "worktrees" && !known) {
            candidates.push_back({d, *gitdir});
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const auto& a, const auto& b) { return compare_paths(a.path, b.path) < 0; });
          }
        } else if (S_ISDIR(st.st_mode)) {
          repos.insert(d);
        }
        // Added whatever kind .git is, so that nearest_checkout stops here and not at a repository
        // further out.
        checkouts.insert(d);
        break;
      }
      std::string up = parent_path(d);
      if (up.empty() || paths_equal(up, d)) break;
      d = std::move(up);
    }
  }
}

void deep_search(const std::vector<std::string>& frontier, worktree::PathSet& repos, worktree::PathSet& checkouts,
                 std::vector<std::string>& artifact_dirs, const std::vector<std::string>& skip_paths) {
  std::vector<std::string> roots;
  for (const auto& f : frontier)
    if (inside_main_repo(f, repos, checkouts)) roots.push_back(f);
  if (roots.empty()) return;

  // Finds are gathered under this lock and merged after the walk, so the shared sets stay
  // unchanged while it runs.
  std::mutex mu;
  std::vector<std::string> found_artifacts, found_holders, found_repos;
  WalkOptions options = WalkOptions::defaults();
  options.max_depth = kDeepSearchDepth;
  options.skip_paths = skip_paths;
  // The deep search reports nothing: its folders were not part of the walk's count.
  walk::walk(roots, options, NoProgress::instance(), [&](const std::string& dir, std::uint32_t, const std::vector<Entry>& entries) {
    std::lock_guard lock(mu);
    for (const auto& e : entries)
      if (e.kind == EntryKind::Dir && artifacts::is_artifact_dir(e.name))
        found_artifacts.push_back(join_path(dir, e.name));
    const auto git = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.name == ".git"; });
    if (git != entries.end()) {
      found_holders.push_back(dir);
      if (git->kind == EntryKind::Dir) found_repos.push_back(dir);
    }
  });

  artifact_dirs.insert(artifact_dirs.end(), std::make_move_iterator(found_artifacts.begin()),
                       std::make_move_iterator(found_artifacts.end()));
  // Overlapping roots can report a folder twice; duplicates must go before artifacts are assigned.
  sort_unique_paths(artifact_dirs);
  checkouts.insert(found_holders.begin(), found_holders.end());
  repos.insert(found_repos.begin(), found_repos.end());
}

// With /r a repository and /r/wt a linked worktree, /r/target goes to /r and /r/wt/target to
// nobody. Repositories without artifacts get no entry.
RepoCandidates assign_artifacts(const std::vector<std::string>& artifact_dirs, const worktree::PathSet& repos,
                                const worktree::PathSet& checkouts) {
  RepoCandidates out;
  for (const auto& p : artifact_dirs) {
    const auto holder = nearest_checkout(p, checkouts);
    // Inside a linked worktree or a submodule: not passed up to a repository further out.
    if (holder && repos.count(*holder)) out[*holder].push_back(p);
  }
  return out;
}

}  // namespace sorvane::projects
