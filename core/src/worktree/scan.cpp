/*
 * Finds git worktrees under the requested roots and gives each one a status, a size and the list
 * of ignored artifact folders inside it. `scan` resolves the roots, runs the discovery and hands
 * its candidates to `analyze_found`, which asks git about them on one thread while the calling
 * thread drives the measuring of their folders. The partial results meet by index: `candidates`,
 * `pre`, `worktrees` and `measured` have the same length, and a job writes just its own slot. The
 * ignore check comes last because it needs both the status from git and the artifact records from
 * the measuring. The finished `WorktreeScan` is then read, without being changed, by the filters,
 * the sums and `to_report`.
 */
#include "sorvane/worktree/scan.h"

#include <oneapi/tbb/parallel_for.h>

#include <exception>
#include <future>
#include <thread>
#include <tuple>
#include <utility>

#include "base/parse_int.h"
#include "base/paths.h"
#include "base/rfc3339.h"
#include "base/utf8.h"
#include "sorvane/artifacts.h"
#include "sorvane/worktree/classify.h"

namespace sorvane::worktree {
namespace {

using Clock = std::chrono::steady_clock;

// Deeper than this nothing is searched for artifact folders.
constexpr std::uint32_t kArtifactDepth = 7;

// Returns after the last index is done, so `f` may hold references to the caller's locals. It is
// shared by several TBB threads at once and may only write state that belongs to its own index.
template <class F>
void parallel_indices(std::size_t n, F&& f) {
  tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) { f(i); });
}

// Runs `job(i)` for every index on the git runner's pool and waits for all.
// A job's exception reaches the caller after every job has ended, so nothing
// still runs against the caller's data when it unwinds.
template <class F>
void on_git_pool(const git::Git& git, std::size_t n, F&& job) {
  std::vector<std::future<void>> pending;
  pending.reserve(n);
  // `i` is copied because the loop moves on while earlier jobs may still be queued; `job` is
  // shared by all of them.
  for (std::size_t i = 0; i < n; ++i) pending.push_back(git.pool().submit([&job, i] { job(i); }));
  std::exception_ptr first;
  for (auto& f : pending) {
    try {
      f.get();
    } catch (...) {
      // Keeps waiting after a failure, since later jobs still use the caller's data. The exception
      // kept is that of the lowest failing index, not of the first job to fail in time.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// A folder for which no `Sizer` can be made counts as zero bytes and one error, so it shows up in
// `size_errors` and does not end the scan.
Measured measure_folder(const std::string& path) {
  auto sizer = Sizer::create(path);
  if (!sizer) return Measured{{}, 0, 1};
  auto split = sizer->measure_split(path, [](const Child& child, std::uint32_t depth) {
    return measure(child.name, depth);
  });
  return Measured{std::move(split.records), split.total, sizer->errors()};
}

// Without pre-git data the worktree keeps its default status and carries only its two paths; git
// is not asked about it.
Worktree analyze_one(const git::Git& git, RepoCache& cache, const ScanOptions& options, const Candidate& candidate,
                     const PreGit& pre) {
  Worktree w;
  w.path = candidate.path;
  w.gitdir = candidate.gitdir;
  if (!pre.present) return w;
  const auto a = analyze::analyze(git, cache, candidate, pre, options.now);
  std::tie(w.status, w.reason) = classify::classify(a, options.dormant_after_days);
  // Needs a branch that is set and does not start with a parenthesis: "main" and an empty name
  // pass, "(detached)" does not. The test for a set branch must stay ahead of the dereferences.
  w.gh_eligible = classify::commit_safety_only(a, options.dormant_after_days) && a.branch &&
                  (a.branch->empty() || !a.branch->starts_with('('));
  w.idle_days = a.idle_days;
  w.last_activity = a.last_activity;
  w.changed = a.changed;
  w.untracked = a.untracked;
  w.unpushed = a.unpushed;
  w.merged_into = a.merged_into;
  w.branch = a.branch;
  w.main_repo = pre.main_repo;
  w.locked = pre.locked;
  return w;
}

// A missing value becomes JSON null, so the key is still present for readers of the report.
template <class T>
Json optional_json(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

// The order of the tests decides the result at the depth limit. At depth 7 `node_modules` is still
// an artifact, but `src` is taken whole because its children would lie at depth 8; at depth 6
// `src` is searched. `.git` is taken whole at any depth.
Split measure(std::string_view name, std::uint32_t depth) {
  if (depth > kArtifactDepth) return Split::Whole;
  if (name == ".git") return Split::Whole;
  if (artifacts::is_artifact_dir(name)) return Split::Artifact;
  if (depth == kArtifactDepth) return Split::Whole;
  return Split::Search;
}

// Paths and branch names go through the lossy conversions because they may hold bytes that are not
// UTF-8, which JSON text cannot carry.
Json Worktree::details() const {
  Json d = Json::object();
  d["artifact_bytes"] = artifact_bytes;
  Json list = Json::array();
  for (const auto& a : artifacts) {
    Json item = Json::object();
    item["path"] = lossy_path(a.path);
    item["size_bytes"] = a.bytes;
    list.push_back(std::move(item));
  }
  d["artifacts"] = std::move(list);
  d["branch"] = branch ? Json(lossy_utf8(*branch)) : Json(nullptr);
  d["changed"] = changed;
  d["gitdir"] = lossy_path(gitdir);
  d["idle_days"] = optional_json(idle_days);
  d["locked"] = locked;
  d["main_repo"] = main_repo ? Json(lossy_path(*main_repo)) : Json(nullptr);
  d["merged_into"] = merged_into ? Json(lossy_utf8(*merged_into)) : Json(nullptr);
  d["merged_pr"] = merged_pr ? to_json(*merged_pr) : Json(nullptr);
  d["unpushed"] = optional_json(unpushed);
  d["untracked"] = untracked;
  return d;
}

// Runs git from the main repository, or from the worktree itself when that is unknown: main `/r`
// and path `/w` give `git -C /r worktree remove /w`. No `--force` is passed, so git still refuses
// a worktree with modified or untracked files.
std::optional<std::vector<std::string>> Worktree::cleanup_command() const {
  if (status != Status::Removable) return std::nullopt;
  return std::vector<std::string>{"git", "-C", lossy_path(main_repo.value_or(path)), "worktree", "remove",
                                  lossy_path(path)};
}

Finding Worktree::to_finding() const {
  Finding f;
  f.id = "worktree:" + lossy_path(path);
  f.category = Category::Worktrees;
  f.kind = "worktree";
  f.path = path;
  f.size_bytes = size;
  // Every status other than Removable, Active included, lands in the Review tier.
  f.tier = status == Status::Removable ? Tier::Regenerable : Tier::Review;
  f.status = status;
  f.reason = reason;
  if (last_activity) f.last_activity = whole_secs(*last_activity);
  f.details = details();
  // The same paths as in `details`, but with their exact bytes, which the lossy text may have
  // lost.
  f.detail_paths["gitdir"] = {gitdir};
  if (main_repo) f.detail_paths["main_repo"] = {*main_repo};
  // Creates the entry even when there are no artifacts, so an empty list is stored, whereas
  // `main_repo` is left out when unset.
  auto& artifact_paths = f.detail_paths["artifacts"];
  for (const auto& a : artifacts) artifact_paths.push_back(a.path);
  if (auto command = cleanup_command()) f.cleanup = Cleanup::run(std::move(*command));
  return f;
}

// The pointers lead into `worktrees` and hold only while that vector lives and is not resized.
// Whatever is not Active counts, so removable worktrees are in this list too.
std::vector<const Worktree*> WorktreeScan::dormant() const {
  std::vector<const Worktree*> out;
  for (const auto& w : worktrees)
    if (w.status != Status::Active) out.push_back(&w);
  return out;
}

std::vector<const Worktree*> WorktreeScan::removable() const {
  std::vector<const Worktree*> out;
  for (const auto& w : worktrees)
    if (w.status == Status::Removable) out.push_back(&w);
  return out;
}

// Already contains `removable_bytes()`, so the two must not be added up. The sum stops at the
// largest value instead of wrapping round.
std::uint64_t WorktreeScan::dormant_bytes() const {
  std::uint64_t sum = 0;
  for (const auto& w : worktrees)
    if (w.status != Status::Active) sum = saturating_add(sum, w.size);
  return sum;
}

std::uint64_t WorktreeScan::removable_bytes() const {
  std::uint64_t sum = 0;
  for (const auto& w : worktrees)
    if (w.status == Status::Removable) sum = saturating_add(sum, w.size);
  return sum;
}

// Counts only artifact folders that passed the ignore check in `analyze_found`, not every folder
// with an artifact name.
std::uint64_t WorktreeScan::dormant_artifact_bytes() const {
  std::uint64_t sum = 0;
  for (const auto& w : worktrees)
    if (w.status != Status::Active) sum = saturating_add(sum, w.artifact_bytes);
  return sum;
}

Report WorktreeScan::to_report() const {
  std::vector<Finding> findings;
  findings.reserve(worktrees.size());
  for (const auto& w : worktrees) findings.push_back(w.to_finding());
  return Report::make(roots, dormant_after_days, std::move(findings), stale,
                      Skipped{stats.permission_denied, stats.other_errors, missing_roots});
}

// Lets GitHub's answer upgrade worktrees that git alone left in Review. Returns the number of
// calls made, or 0 when nothing is eligible or no client is available. Must run after the git
// analysis of all worktrees, as it reads their status and branch.
std::uint64_t apply_github(const git::Git& git, std::vector<Worktree>& worktrees) {
  std::vector<std::size_t> eligible;
  for (std::size_t i = 0; i < worktrees.size(); ++i)
    if (worktrees[i].gh_eligible) eligible.push_back(i);
  if (eligible.empty()) return 0;

  const auto client = Gh::from_process();
  if (!client) return 0;
  std::vector<std::pair<std::string, std::string>> items;
  items.reserve(eligible.size());
  // Keeps the order of `eligible`, so that verdict k belongs to `worktrees[eligible[k]]`: with
  // worktrees 1 and 4 eligible, the second verdict goes to worktree 4.
  for (const auto i : eligible) items.emplace_back(worktrees[i].path, worktrees[i].branch.value_or(""));
  const auto verdicts = client->verdicts(git, items);

  // Bounded by both lengths, so a short answer leaves the remaining worktrees as they were.
  for (std::size_t k = 0; k < eligible.size() && k < verdicts.size(); ++k) {
    Worktree& w = worktrees[eligible[k]];
    const Verdict& v = verdicts[k];
    if (!w.gh_eligible || w.status != Status::Review) continue;
    auto reason = v.reason();
    if (!reason) continue;
    // Only a squashed verdict changes the status; any other verdict that has a reason just
    // replaces the text.
    if (const auto* s = v.squashed()) {
      w.status = Status::Removable;
      w.merged_pr = s->pr;
    }
    w.reason = std::move(*reason);
  }
  return client->calls();
}

WorktreeScan analyze_found(const git::Git& git, const ScanOptions& options, Found found,
                           std::vector<PhaseTiming> timings, Clock::time_point start, const Progress& progress) {
  // Refers into `found`, so the candidates must stay in place until the last job has ended.
  const auto& candidates = found.candidates;
  const std::size_t n = candidates.size();

  std::vector<PreGit> pre;
  // Data supplied with the candidates is used only if it has one entry for each; otherwise it is
  // read again here.
  if (found.pre_git && found.pre_git->size() == n) {
    pre = std::move(*found.pre_git);
  } else {
    pre.resize(n);
    parallel_indices(n, [&](std::size_t i) { pre[i] = analyze::read_pre_git(candidates[i]); });
  }

  // Each worktree advances the count twice, once for git and once for its size: 3 worktrees make 6
  // steps.
  progress.start(Phase::Analyze, saturating_mul(2, n));

  // Sized up front so that jobs can fill different elements without a lock; growing the vector
  // later would move them.
  std::vector<Worktree> worktrees(n);
  std::chrono::nanoseconds git_time{};
  std::chrono::nanoseconds gh_time{};
  std::uint64_t gh_calls = 0;
  std::exception_ptr git_failure;

  // An exception leaving a thread's function would end the process, so it is stored and rethrown
  // after the join. The times, the call count and the failure are plain variables that the other
  // thread may read only after that join.
  std::thread git_work([&] {
    try {
      const auto t0 = Clock::now();
      RepoCache cache;
      on_git_pool(git, n, [&](std::size_t i) {
        worktrees[i] = analyze_one(git, cache, options, candidates[i], pre[i]);
        progress.advance(1);
      });
      git_time = Clock::now() - t0;
      if (options.use_gh) {
        const auto t1 = Clock::now();
        // `on_git_pool` has waited for all jobs by now, so each worktree's status is settled.
        gh_calls = apply_github(git, worktrees);
        gh_time = Clock::now() - t1;
      }
    } catch (...) {
      git_failure = std::current_exception();
    }
  });

  std::vector<Measured> measured(n);
  std::chrono::nanoseconds size_time{};
  std::exception_ptr size_failure;
  // Caught here because unwinding past `git_work` before it is joined would terminate the process.
  try {
    const auto t0 = Clock::now();
    parallel_indices(n, [&](std::size_t i) {
      measured[i] = measure_folder(candidates[i].path);
      progress.advance(1);
    });
    size_time = Clock::now() - t0;
  } catch (...) {
    size_failure = std::current_exception();
  }
  git_work.join();
  // When both sides failed, the git failure is the one reported.
  if (git_failure) std::rethrow_exception(git_failure);
  if (size_failure) std::rethrow_exception(size_failure);

  progress.finish(Phase::Analyze);
  timings.push_back({git_time, Phase::Git});
  if (gh_calls != 0) timings.push_back({gh_time, Phase::Gh});
  timings.push_back({size_time, Phase::Size});

  std::uint64_t size_errors = 0;
  std::vector<std::size_t> with_records;
  for (std::size_t i = 0; i < n; ++i) {
    worktrees[i].size = measured[i].bytes;
    size_errors = saturating_add(size_errors, measured[i].errors);
    // Worktrees without artifact records cost no git call. The list maps job numbers to worktrees:
    // if only 0 and 3 have records, job 1 works on worktree 3.
    if (!measured[i].records.empty()) with_records.push_back(i);
  }

  progress.start(Phase::IgnoreCheck, with_records.size());
  const auto t_ignore = Clock::now();
  on_git_pool(git, with_records.size(), [&](std::size_t k) {
    const std::size_t i = with_records[k];
    Worktree& w = worktrees[i];
    // An Orphan is not checked and lists no artifacts, but it still advances the progress so that
    // the total is reached.
    if (w.status != Status::Orphan) {
      const auto& records = measured[i].records;
      std::vector<std::string> paths;
      paths.reserve(records.size());
      for (const auto& r : records) paths.push_back(r.path);
      const auto ignored = artifacts::ignored_artifacts(git, w.path, paths);
      const PathSet ignored_set(ignored.begin(), ignored.end());
      // Goes through the records rather than git's answer, which keeps the measured order and
      // gives access to the sizes.
      for (const auto& r : records) {
        if (!ignored_set.count(r.path)) continue;
        w.artifacts.push_back({r.path, r.bytes});
        w.artifact_bytes = saturating_add(w.artifact_bytes, r.bytes);
      }
    }
    progress.advance(1);
  });
  timings.push_back({Clock::now() - t_ignore, Phase::IgnoreCheck});
  progress.finish(Phase::IgnoreCheck);

  WorktreeScan out;
  out.roots = std::move(found.roots);
  out.missing_roots = std::move(found.missing_roots);
  out.worktrees = std::move(worktrees);
  out.stale = std::move(found.stale);
  out.timings = std::move(timings);
  out.elapsed = Clock::now() - start;
  out.stats = found.stats;
  out.git_calls = git.calls();
  out.git_timeouts = git.timed_out_dirs();
  out.size_errors = size_errors;
  out.gh_calls = gh_calls;
  out.dormant_after_days = options.dormant_after_days;
  return out;
}

// Fails only when no root could be resolved or git could not be set up; missing roots beside a
// valid one are carried into the result. `start` is taken first so that `elapsed` covers the walk
// as well.
Result<WorktreeScan> scan(const ScanOptions& options, const Progress& progress) {
  const auto start = Clock::now();
  auto roots = resolve_roots(options.roots);
  if (roots.resolved.empty()) return fail(Error::no_valid_roots(roots.missing));

  auto git = git::Git::create(options.git_timeout, options.git_threads);
  if (!git) return fail(std::move(git).error());

  std::vector<PhaseTiming> timings;
  progress.start(Phase::Walk, std::nullopt);
  // The walk uses `roots.top`, while the result lists `roots.resolved`.
  auto discovery = timed(timings, Phase::Walk,
                         [&] { return discover::discover(roots.top, options.max_depth, progress); });
  progress.finish(Phase::Walk);

  Found found;
  found.roots = std::move(roots.resolved);
  found.missing_roots = std::move(roots.missing);
  found.candidates = std::move(discovery.candidates);
  found.stale = std::move(discovery.stale);
  found.stats = discovery.stats;
  return analyze_found(*git, options, std::move(found), std::move(timings), start, progress);
}

}  // namespace sorvane::worktree
