#pragma once
// The one runner for git. It checks once that git can be started, owns the
// named pool in which callers do their per-repository work, and runs single
// read-only commands with locks, prompts and the file-system monitor off, the
// repository-locating variables removed and a time limit. Every command runs
// in a process group of its own, killed whole at the limit: a hook, a
// credential helper or a file-system monitor git started dies with it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/process/environment.h"
#include "base/result.h"
#include "base/thread_pool.h"
#include "sorvane/error.h"

namespace sorvane::git {

// Pool size when none is given: the CPUs this process may use capped at 8,
// 4 when unknown.
std::size_t default_concurrency();

// Variables that would point git at another repository than the one asked
// about; every git command of ours runs without them.
const std::vector<std::string>& repository_vars();

struct GitOutput {
  // Everything git wrote to stdout; empty unless it ended by itself in time.
  std::string stdout;
  // Present only for a normal exit within the limit.
  std::optional<std::int32_t> code;
  bool success = false;    // normal exit with code 0 within the limit
  bool timed_out = false;  // killed at the limit

  // stdout as lossy UTF-8 with surrounding white space removed.
  std::string text() const;
};

class Git {
 public:
  // Probes `git --version` (found on the absolute entries of PATH) with the
  // same time limit as every command, and builds the pool "sorvane-git-0"..
  // of `pool_size` threads (default_concurrency() when absent, 0 taken as 1).
  // Fails with git_unavailable (ETIMEDOUT when the probe ran past the limit)
  // or thread_pool.
  static Result<Git> create(std::chrono::nanoseconds timeout,
                            std::optional<std::size_t> pool_size = std::nullopt);

  Git(Git&& other) noexcept;
  Git& operator=(Git&&) = delete;
  ~Git();

  // Runs `git --no-optional-locks -c core.fsmonitor=false -C dir ARGS...`.
  // `input`, when given, is written to git's stdin, which is then closed.
  // Never fails: a command that cannot be started gives an empty output
  // without code; one past the limit is killed and marked timed_out. Once a
  // command has timed out in `dir`, later ones for the same folder are not
  // started and come back timed_out at once: a folder that hangs git (a
  // stuck mount, a hook waiting for input) costs one limit, not one per call.
  GitOutput run_with_input(std::string_view dir, const std::vector<std::string>& args,
                           std::optional<std::string_view> input = std::nullopt) const;

  // Extra variables set on every command after the fixed ones, in order. Fill
  // before the runner is shared; a later pair for a name wins.
  std::vector<std::pair<std::string, std::string>> env;

  std::chrono::nanoseconds timeout() const { return timeout_; }
  ThreadPool& pool() const { return *pool_; }
  // Commands asked for so far, including those that could not be started.
  std::uint64_t calls() const { return calls_.load(std::memory_order_relaxed); }
  // The folders in which a command ran past the limit, in path order.
  std::vector<std::string> timed_out_dirs() const;

 private:
  Git(std::string program, process::Environment base, std::chrono::nanoseconds timeout,
      std::unique_ptr<ThreadPool> pool);

  std::string program_;        // absolute path of git
  process::Environment base_;  // the process environment, hardened
  std::chrono::nanoseconds timeout_;
  std::unique_ptr<ThreadPool> pool_;
  mutable std::atomic<std::uint64_t> calls_{0};
  mutable std::mutex timed_out_mu_;
  mutable std::set<std::string, PathLess> timed_out_;
};

}  // namespace sorvane::git
