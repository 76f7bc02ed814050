/*
 * Finds the ignored artifact folders of each repository, measures them and judges the repository
 * by how long it has been idle. analyze_repos runs the git work on the git pool while a separate
 * thread receives folder batches through a channel and sizes them in TBB tasks. When both sides
 * have finished, the results are lined up again in repository order and build_project makes one
 * Project for each repository that still has artifacts. Project::to_findings turns those artifacts
 * into findings and offers a cleanup only for removable ones.
 */
#include "sorvane/projects/analysis.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <thread>
#include <unordered_map>

#include <oneapi/tbb/task_group.h>

#include "base/parse_int.h"
#include "base/rfc3339.h"
#include "sorvane/artifacts.h"
#include "sorvane/projects/repo_status.h"
#include "sorvane/worktree/analyze.h"

namespace sorvane::projects {
namespace {

// Unbounded, many senders, one receiver. Sends after close are dropped: a
// repository that finishes late must not fail because measuring ended.
class BatchChannel {
 public:
  void send(std::vector<std::string> batch) {
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      queue_.push_back(std::move(batch));
    }
    cv_.notify_one();
  }
  // Batches already queued can still be received. The notify wakes a receiver waiting on an empty
  // queue, which would otherwise sleep on.
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  // Nothing once the channel is closed and drained.
  std::optional<std::vector<std::string>> receive() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    auto batch = std::move(queue_.front());
    queue_.pop_front();
    return batch;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<std::string>> queue_;
  bool closed_ = false;
};

// Times before the epoch count as 0.
double secs_since_epoch(std::chrono::system_clock::time_point t) {
  const double s = std::chrono::duration<double>(t.time_since_epoch()).count();
  return s > 0 ? s : 0;
}

// A path outside base is written out in full.
std::string relative_text(const std::string& path, const std::string& base) {
  if (!at_or_below(path, base)) return lossy_path(path);
  return lossy_path(relative_below(path, base).value_or(""));
}

// Runs on a git pool thread, alongside calls for other repositories. Returning nothing means no
// artifact folder was left, and the repository then gets no Project.
std::optional<RepoArtifacts> analyze_repo(const git::Git& git, const std::string& repo,
                                          const std::vector<std::string>& candidates, const Stamps& stamps,
                                          const worktree::PathSet& checkouts,
                                          const worktree::ScanOptions& options, std::int64_t threshold,
                                          double now_secs, BatchChannel& channel) {
  auto ignored = artifacts::ignored_artifacts(git, repo, candidates);
  // The loop below compares each path only with the last one kept, which works because of this
  // sort: of a/build, a/build/x and a/dist, the first and third stay. Without it, nested folders
  // could be counted twice.
  std::sort(ignored.begin(), ignored.end(), PathLess{});
  std::vector<std::string> kept;
  for (auto& p : ignored) {
    // Path order puts a folder's descendants right after it.
    if (!kept.empty() && at_or_below(p, kept.back())) continue;
    kept.push_back(std::move(p));
  }
  // A folder that holds a known checkout is dropped whole, so it is neither measured nor reported.
  std::erase_if(kept, [&](const std::string& p) { return contains_repo(checkouts, p); });
  if (kept.empty()) return std::nullopt;

  // Sent before the activity checks so that measuring can start while git is still working. It is
  // a copy, because kept moves into the result below and analyze_repos later looks up the sizes by
  // these same paths.
  channel.send(kept);

  const auto stamp_it = stamps.find(repo);
  const double stamp = stamp_it == stamps.end() ? 0 : stamp_it->second;
  RepoArtifacts r;
  r.repo = repo;
  r.activity = worktree::analyze::activity_secs(git, repo, stamp);
  // `git status` only for a repository that would otherwise count as dormant.
  const auto idle = worktree::analyze::idle(options.now, r.activity);
  if (idle && idle->first >= threshold) {
    const auto changes = worktree_changes_secs(git, repo);
    // Unreadable status leaves the activity alone and makes build_project choose Review. Otherwise
    // the newest change can raise the activity, but not beyond now: with activity 400, a change at
    // 1500 and now at 1000, the result is 1000.
    if (!changes)
      r.status_unreadable = true;
    else
      r.activity = std::max(r.activity, std::min(*changes, now_secs));
  }
  r.artifacts = std::move(kept);
  return r;
}

// next runs on across calls. measured and shares have one entry per artifact in repository order,
// so projects must be built in that order: after a repository with 2 folders, the following one
// starts at index 2.
Project build_project(RepoArtifacts& r, std::vector<Measured>& measured, const std::vector<std::uint64_t>& shares,
                      std::size_t& next, const worktree::ScanOptions& options) {
  Project p;
  for (auto& path : r.artifacts) {
    std::uint64_t bytes = 0;
    bool contains_git = false;
    if (next < measured.size() && next < shares.size()) {
      bytes = saturating_add(measured[next].bytes, shares[next]);
      contains_git = measured[next].contains_git;
    }
    // Advances even when there was no entry to read, so later folders keep their own positions.
    ++next;
    p.artifacts.push_back(artifact(path, bytes, contains_git));
  }
  if (const auto idle = worktree::analyze::idle(options.now, r.activity)) {
    p.idle_days = idle->first;
    p.last_activity = idle->second;
  }
  Verdict v = r.status_unreadable ? Verdict{Status::Review, "could not read git status"}
                                  : classify(p.idle_days, options.dormant_after_days);
  p.status = v.status;
  p.reason = std::move(v.reason);
  p.path = std::move(r.repo);
  p.kind = ProjectKind::Repo;
  return p;
}

}  // namespace

std::string_view to_text(ProjectKind k) { return k == ProjectKind::Repo ? "repo" : "worktree"; }

// Ticks are counted in pending_ until a sink is attached. Both methods hold the lock throughout,
// so no tick is lost between handing over the count and switching to the sink.
void Reporter::tick() {
  std::lock_guard lock(mu_);
  if (sink_)
    sink_->advance(1);
  else
    ++pending_;
}

// Five folders measured earlier arrive as one advance(5), later ones as advance(1) each. Only the
// address is kept, so the sink must outlive the ticks.
void Reporter::attach(const Progress& sink) {
  std::lock_guard lock(mu_);
  sink.advance(pending_);
  sink_ = &sink;
}

Measured measure_collecting(const std::string& folder) {
  auto sizer = Sizer::create(folder, Sizer::Links::Collect);
  if (!sizer) return {};
  // Atomic, so that the classifier may be called from several threads. Relaxed order is enough
  // because the flag is read after measure_split has returned.
  std::atomic<bool> contains_git{false};
  // Every folder below is searched, whatever its depth, so that a checkout
  // buried anywhere inside holds the folder back for review.
  const Classifier classify = [&](const Child& child, std::uint32_t) {
    if (child.name == ".git") {
      contains_git.store(true, std::memory_order_relaxed);
      return Split::Whole;
    }
    return Split::Search;
  };
  const auto split = sizer->measure_split(folder, classify);
  Measured m;
  m.links = sizer->take_links();
  m.bytes = split.total;
  m.errors = sizer->errors();
  m.contains_git = contains_git.load(std::memory_order_relaxed);
  return m;
}

// In path order a folder's descendants come right after it, so the first checkout not before the
// folder decides. With checkouts /a/app and /a/build/x, /a/build finds /a/build/x and gives true.
// A checkout at the folder itself counts too.
bool contains_repo(const worktree::PathSet& checkouts, const std::string& folder) {
  const auto it = checkouts.lower_bound(folder);
  return it != checkouts.end() && at_or_below(*it, folder);
}

ProjectArtifact artifact(std::string path, std::uint64_t bytes, bool contains_git) {
  ProjectArtifact a;
  // raw is a view into path, so it must be used before path is moved into the result. The
  // dependency check gets the raw name, not the cleaned one.
  const std::string_view raw = file_name(path);
  a.name = lossy_path(raw);
  a.expensive = artifacts::is_dependency_dir(raw);
  a.path = std::move(path);
  a.bytes = bytes;
  a.contains_git = contains_git;
  return a;
}

RepoAnalysis analyze_repos(const git::Git& git, const RepoCandidates& repo_candidates, const Stamps& stamps,
                           const worktree::PathSet& checkouts, const worktree::ScanOptions& options,
                           Reporter& reporter) {
  // The limit is unsigned. Without the cap, a huge value could turn negative in the cast and make
  // every idle repository pass the dormant test.
  const auto cap = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto threshold = static_cast<std::int64_t>(std::min(options.dormant_after_days, cap));
  const double now_secs = secs_since_epoch(options.now);

  BatchChannel channel;
  std::mutex results_mu;
  std::unordered_map<std::string, Measured> results;

  std::exception_ptr measuring_failure;
  // Receiving blocks, so it has a thread of its own. An exception leaving a std::thread would end
  // the program, so it is stored and rethrown by the caller after the join.
  std::thread measuring([&] {
    try {
      tbb::task_group group;
      try {
        while (auto batch = channel.receive()) {
          for (auto& path : *batch) {
            group.run([&results, &results_mu, &reporter, path = std::move(path)] {
              Measured m = measure_collecting(path);
              reporter.tick();
              // Only storing the result takes the lock, so folders are measured in parallel.
              std::lock_guard lock(results_mu);
              results.insert_or_assign(path, std::move(m));
            });
          }
        }
      } catch (...) {
        // A task_group must be waited for before it is destroyed, also when receiving a batch or
        // starting a task throws.
        group.wait();
        throw;
      }
      group.wait();
    } catch (...) {
      measuring_failure = std::current_exception();
    }
  });

  std::vector<std::future<std::optional<RepoArtifacts>>> pending;
  // With room reserved for each repository, push_back cannot fail to allocate after a task was
  // submitted and so lose its future.
  pending.reserve(repo_candidates.size());
  std::exception_ptr git_failure;
  try {
    for (const auto& [repo, candidates] : repo_candidates) {
      pending.push_back(git.pool().submit([&, repo = &repo, candidates = &candidates] {
        return analyze_repo(git, *repo, *candidates, stamps, checkouts, options, threshold, now_secs, channel);
      }));
    }
  } catch (...) {
    git_failure = std::current_exception();
  }
  std::vector<RepoArtifacts> repos;
  // Each future is waited for even after a failure, because the tasks hold references to locals of
  // this call. Waiting in submission order also keeps repos in the order of repo_candidates,
  // whichever task ends first.
  for (auto& f : pending) {
    try {
      if (auto r = f.get()) repos.push_back(std::move(*r));
    } catch (...) {
      if (!git_failure) git_failure = std::current_exception();
    }
  }
  // Closing comes after the last future, so no batch is dropped, and before the join, which would
  // otherwise wait forever. After the join, results can be read without its lock.
  channel.close();
  measuring.join();
  if (measuring_failure) std::rethrow_exception(measuring_failure);
  if (git_failure) std::rethrow_exception(git_failure);

  std::vector<Measured> measured;
  for (const auto& r : repos) {
    for (const auto& path : r.artifacts) {
      auto it = results.find(path);
      if (it == results.end()) {
        // An empty entry stands in for a missing result, so the positions still match the
        // artifacts.
        measured.emplace_back();
      } else {
        measured.push_back(std::move(it->second));
        results.erase(it);
      }
    }
  }
  std::vector<LinkMap> links;
  links.reserve(measured.size());
  RepoAnalysis out;
  for (auto& m : measured) {
    // links keeps the order of measured, because build_project adds shares[i] to the bytes of
    // measured[i].
    links.push_back(std::move(m.links));
    out.size_errors = saturating_add(out.size_errors, m.errors);
  }
  const auto shares = size::attribute_links(links);

  std::size_t next = 0;
  out.projects.reserve(repos.size());
  for (auto& r : repos) out.projects.push_back(build_project(r, measured, shares, next, options));
  return out;
}

std::vector<Finding> Project::to_findings() const {
  std::vector<Finding> out;
  out.reserve(artifacts.size());
  for (const auto& a : artifacts) {
    Finding f;
    // A checkout inside overrides the project's verdict, except that an Active project stays
    // Active.
    if (a.contains_git && status != Status::Active) {
      f.status = Status::Review;
      f.tier = Tier::Review;
      f.reason = "contains a git checkout (.git inside); it may hold local work";
    } else {
      f.status = status;
      f.reason = reason;
      f.tier = a.expensive ? Tier::RegenerableExpensive : Tier::Regenerable;
    }
    f.id = a.name + ":" + lossy_path(a.path);
    f.category = Category::Artifacts;
    f.kind = a.name;
    f.path = a.path;
    f.size_bytes = a.bytes;
    if (last_activity) f.last_activity = whole_secs(*last_activity);
    f.details = Json::object();
    f.details["idle_days"] = idle_days ? Json(*idle_days) : Json(nullptr);
    f.details["project"] = lossy_path(path);
    // The details above hold cleaned text for display, while this keeps the exact bytes of the
    // path.
    f.detail_paths["project"] = {path};
    f.details["project_kind"] = to_text(kind);
    f.details["relative_path"] = relative_text(a.path, path);
    // Tests the finding's own status, so a folder with .git inside gets no cleanup even when its
    // project is Removable.
    if (f.status == Status::Removable) f.cleanup = Cleanup::trash({a.path});
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace sorvane::projects
