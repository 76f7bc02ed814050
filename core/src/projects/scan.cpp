/*
 * Runs a whole project scan: it discovers checkouts and artifact folders, analyses repositories
 * and worktrees side by side, and merges both results into one list sorted by path. Discovery runs
 * in sequence, since artifacts can be assigned only once the set of checkouts is complete. After
 * that analyze_repos works on its own thread while analyze_found works on the calling one, both
 * using the same git object. A failure on either side is kept and rethrown after the join.
 */
#include "sorvane/projects/scan.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>

#include "base/parse_int.h"
#include "base/paths.h"
#include "sorvane/git.h"
#include "sorvane/projects/discovery.h"
#include "sorvane/worktree/analyze.h"

namespace sorvane::projects {
namespace {

Stamps read_stamps(const RepoCandidates& repo_candidates) {
  // Pointers to the map's keys give the parallel loop something to index; they stay valid because
  // the map is not changed here.
  std::vector<const std::string*> repos;
  repos.reserve(repo_candidates.size());
  for (const auto& entry : repo_candidates) repos.push_back(&entry.first);
  // Each iteration writes only its own slot, so no lock is needed; the map itself is filled
  // afterwards by one thread.
  std::vector<double> secs(repos.size(), 0);
  tbb::parallel_for(std::size_t{0}, repos.size(),
                    [&](std::size_t i) { secs[i] = worktree::analyze::git_stamp_secs(join_path(*repos[i], ".git")); });
  Stamps stamps;
  for (std::size_t i = 0; i < repos.size(); ++i) stamps.emplace(*repos[i], secs[i]);
  return stamps;
}

// Result i belongs to candidate i, whatever order the parallel loop finishes in.
std::vector<worktree::PreGit> read_pre_gits(const std::vector<worktree::Candidate>& candidates) {
  std::vector<worktree::PreGit> out(candidates.size());
  tbb::parallel_for(std::size_t{0}, candidates.size(),
                    [&](std::size_t i) { out[i] = worktree::analyze::read_pre_git(candidates[i]); });
  return out;
}

Project worktree_project(const worktree::Worktree& w) {
  Project p;
  p.kind = ProjectKind::Worktree;
  p.path = w.path;
  p.status = Status::Active;
  p.idle_days = w.idle_days;
  p.last_activity = w.last_activity;
  for (const auto& a : w.artifacts) p.artifacts.push_back(artifact(a.path, a.bytes, false));
  return p;
}

}  // namespace

Result<ProjectScan> scan(const worktree::ScanOptions& options, const Progress& progress) {
  const auto start = std::chrono::steady_clock::now();
  auto roots = worktree::resolve_roots(options.roots);
  // Missing roots fail the scan only when none could be resolved; otherwise they are passed on in
  // found.missing_roots.
  if (roots.resolved.empty()) return fail(Error::no_valid_roots(std::move(roots.missing)));
  auto created = git::Git::create(options.git_timeout, options.git_threads);
  if (!created) return fail(std::move(created).error());
  const git::Git git = std::move(created).value();

  std::vector<worktree::PhaseTiming> timings;
  progress.start(Phase::Walk, std::nullopt);
  worktree::Discovery discovery;
  std::vector<std::string> artifact_dirs;
  worktree::timed(timings, Phase::Walk, [&] {
    discovery = worktree::discover::discover(roots.top, options.max_depth, progress, options.skip_paths);
    artifact_dirs = std::move(discovery.artifact_dirs);
    add_enclosing_repos(roots.top, discovery.repos, discovery.checkouts, discovery.candidates);
    // Must follow add_enclosing_repos: when a scan root lies inside a repository, its frontier
    // folders count as inside one only after that repository has been added.
    deep_search(discovery.frontier, discovery.repos, discovery.checkouts, artifact_dirs, options.skip_paths);
    discovery.frontier = {};
  });
  progress.finish(Phase::Walk);

  const worktree::PathSet& repos = discovery.repos;
  worktree::PathSet& checkouts = discovery.checkouts;
  // Worktree folders must be in the set before assignment, or their artifacts would be credited to
  // a repository around them.
  for (const auto& c : discovery.candidates) checkouts.insert(c.path);
  const RepoCandidates repo_candidates = assign_artifacts(artifact_dirs, repos, checkouts);
  const Stamps stamps = read_stamps(repo_candidates);
  auto pre_git = read_pre_gits(discovery.candidates);

  Reporter reporter;
  RepoAnalysis repo_analysis;
  std::chrono::nanoseconds repo_time{};
  std::exception_ptr repo_failure;
  // The thread reads repo_candidates, stamps and checkouts by reference, so nothing below may
  // change or move them before the join.
  std::thread repo_thread([&] {
    try {
      const auto t0 = std::chrono::steady_clock::now();
      repo_analysis = analyze_repos(git, repo_candidates, stamps, checkouts, options, reporter);
      repo_time = std::chrono::steady_clock::now() - t0;
    } catch (...) {
      // An exception that leaves a thread's function ends the program, so it is carried across to
      // the calling thread.
      repo_failure = std::current_exception();
    }
  });

  worktree::Found found;
  found.roots = roots.resolved;
  found.missing_roots = roots.missing;
  found.candidates = std::move(discovery.candidates);
  found.stale = std::move(discovery.stale);
  found.stats = discovery.stats;
  // Matches found.candidates by index; neither list may be reordered or filtered alone.
  found.pre_git = std::move(pre_git);
  std::optional<worktree::WorktreeScan> wt;
  std::exception_ptr wt_failure;
  try {
    wt.emplace(worktree::analyze_found(git, options, std::move(found), std::move(timings), start, progress));
  } catch (...) {
    // Kept until after the join, because destroying a std::thread that is still joinable
    // terminates the process.
    wt_failure = std::current_exception();
  }
  // The measuring progress was held back so it does not mix with the worktree phases.
  progress.start(Phase::Artifacts, std::nullopt);
  reporter.attach(progress);
  // The thread writes repo_analysis, repo_time and repo_failure without a lock, so they may be
  // read only from here on.
  repo_thread.join();
  progress.finish(Phase::Artifacts);
  // If both sides failed, the worktree failure is the one reported.
  if (wt_failure) std::rethrow_exception(wt_failure);
  if (repo_failure) std::rethrow_exception(repo_failure);

  ProjectScan out;
  out.worktree_scan = std::move(*wt);
  const auto& worktrees = out.worktree_scan.worktrees;
  // A repository at or below a listed worktree is dropped: with a worktree /w, a project at /w/lib
  // goes.
  std::erase_if(repo_analysis.projects, [&](const Project& p) {
    return std::any_of(worktrees.begin(), worktrees.end(),
                       [&](const worktree::Worktree& w) { return at_or_below(p.path, w.path); });
  });
  out.projects = std::move(repo_analysis.projects);
  // Other worktrees appear only in out.worktree_scan.
  for (const auto& w : worktrees)
    if (w.status == Status::Active && !w.artifacts.empty()) out.projects.push_back(worktree_project(w));
  std::stable_sort(out.projects.begin(), out.projects.end(),
                   [](const Project& a, const Project& b) { return compare_paths(a.path, b.path) < 0; });

  out.timings = out.worktree_scan.timings;
  // This phase overlaps the worktree phases, so the timings can add up to more than `elapsed`.
  out.timings.push_back({repo_time, Phase::Artifacts});
  out.elapsed = std::chrono::steady_clock::now() - start;
  out.repo_count = repos.size();
  // Counts the artifact folders found, including those that were assigned to no repository.
  out.artifact_candidates = artifact_dirs.size();
  out.size_errors = repo_analysis.size_errors;
  out.git_calls = git.calls();
  out.git_timeouts = git.timed_out_dirs();
  return out;
}

}  // namespace sorvane::projects
