#pragma once
// Finding linked worktrees and stale worktree records below the scan roots.
// One walk serves both the worktree scan and the project scan: besides the
// worktrees it collects the main repositories, every folder with a `.git`
// entry, the artifact-named folders and the folders at the depth limit.
// The small path functions are also the cleanup engine's re-checks.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "sorvane/model.h"
#include "sorvane/progress.h"
#include "sorvane/walk.h"

namespace sorvane::worktree {

struct ScanOptions {
  std::vector<std::string> roots;  // as the user gave them
  // When the options were made; idle days are counted to this moment.
  std::chrono::system_clock::time_point now{};
  std::chrono::nanoseconds git_timeout = std::chrono::seconds(120);
  std::optional<std::size_t> git_threads;  // absent: the runner's default
  std::uint32_t max_depth = 8;
  std::uint64_t dormant_after_days = 30;
  bool use_gh = false;
  std::vector<std::string> skip_paths;  // never walked; canonical (walk::canonical_skip_paths)

  // `now` = the current time; every other field at its default, except
  // git_timeout under the test seam below.
  static ScanOptions make(std::vector<std::string> roots);
};

// A test seam, not a setting: end-to-end tests shorten the git limit with
// SORVANE_TEST_GIT_TIMEOUT_MS (whole milliseconds, 1 to one day) so a hanging
// git costs them seconds. Anything else leaves the default.
std::optional<std::chrono::milliseconds> test_git_timeout(const char* value);

struct ResolvedRoots {
  std::vector<std::string> resolved;  // canonical folders, each once, in given order
  std::vector<std::string> top;       // members of `resolved` inside no other member
  std::vector<std::string> missing;   // roots that could not be used, as given
};

ResolvedRoots resolve_roots(const std::vector<std::string>& roots);

struct PhaseTiming {
  std::chrono::nanoseconds elapsed{};
  Phase phase = Phase::Walk;
};

// Runs `f`, appends its duration under `phase`, returns its result.
template <class F>
auto timed(std::vector<PhaseTiming>& timings, Phase phase, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    timings.push_back({std::chrono::steady_clock::now() - start, phase});
  } else {
    auto result = f();
    timings.push_back({std::chrono::steady_clock::now() - start, phase});
    return result;
  }
}

struct Candidate {
  std::string path;    // the worktree folder
  std::string gitdir;  // normally <repository>/.git/worktrees/<name>
};

using PathSet = std::set<std::string, PathLess>;

struct Discovery {
  std::vector<Candidate> candidates;       // path order
  std::vector<StaleMetadata> stale;        // repository order, then record name
  std::vector<std::string> artifact_dirs;  // path order
  std::vector<std::string> frontier;       // folders just below the depth limit, unordered
  WalkStats stats;
  PathSet repos;      // folders whose `.git` is a folder
  PathSet checkouts;  // folders holding a `.git` entry of any kind
};

namespace discover {

// Walks `roots` down to `max_depth`; never fails.
Discovery discover(const std::vector<std::string>& roots, std::uint32_t max_depth, const Progress& progress,
                   const std::vector<std::string>& skip_paths = {});

// The gitdir a `.git` file points at ("gitdir: PATH" on its first line,
// relative to the file's folder), normalised; none when it has no pointer.
std::optional<std::string> read_gitdir_pointer(const std::string& dot_git_file);

// `path` joined to `base` unless absolute, with "." and ".." resolved
// lexically; nothing on disk is consulted.
std::string absolutize(std::string_view base, std::string_view path);

// The shape <something>/worktrees/<name>: a submodule's gitdir is not one.
bool is_linked_worktree_gitdir(std::string_view gitdir);

// Equal component by component, or equal once both are canonicalised.
bool same_path(const std::string& a, const std::string& b);

}  // namespace discover
}  // namespace sorvane::worktree
