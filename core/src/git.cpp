/*
 * Runs git as a child process and returns its output, its exit code and whether it timed out.
 * Git::create comes first: it finds git on PATH, probes it once, starts the thread pool and
 * prepares the environment that later runs copy. run_with_input then starts a child under the same
 * time limit. A folder where git timed out is remembered behind a mutex, so later calls for it
 * return at once without starting git.
 */
#include "sorvane/git.h"

#include <cerrno>

#include "base/process/child.h"
#include "base/process/deadline.h"
#include "base/process/program.h"
#include "base/process/text.h"

namespace sorvane::git {
namespace {

using namespace std::chrono_literals;

// After git has ended, how long its output may still take to drain. Only a
// process git started that keeps the pipe open makes this wait run out.
constexpr auto kOutputGrace = 2s;

// The view lives no longer than the string env.get points at. An unset PATH gives nothing, while
// one set to empty text gives an empty view.
std::optional<std::string_view> path_of(const process::Environment& env) {
  if (const std::string* p = env.get("PATH")) return std::string_view(*p);
  return std::nullopt;
}

}  // namespace

std::size_t default_concurrency() { return ThreadPool::default_git_threads(); }

// Inherited from the caller, for instance from a git hook, these could tie git to a repository
// other than the one -C names, so create() removes them.
const std::vector<std::string>& repository_vars() {
  static const std::vector<std::string> kVars = {
      "GIT_DIR",          "GIT_WORK_TREE",       "GIT_INDEX_FILE",
      "GIT_COMMON_DIR",   "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
      "GIT_NAMESPACE",    "GIT_PREFIX",          "GIT_CEILING_DIRECTORIES",
      "GIT_DISCOVERY_ACROSS_FILESYSTEM",
  };
  return kVars;
}

std::string GitOutput::text() const { return process::trimmed_text(stdout); }

Git::Git(std::string program, process::Environment base, std::chrono::nanoseconds timeout,
         std::unique_ptr<ThreadPool> pool)
    : program_(std::move(program)), base_(std::move(base)), timeout_(timeout), pool_(std::move(pool)) {}

// Written out because a mutex and an atomic cannot be moved: the count is loaded and this object
// gets a new mutex. Only timed_out_ is taken under the lock, so no other thread may be using the
// source meanwhile.
Git::Git(Git&& other) noexcept
    : env(std::move(other.env)),
      program_(std::move(other.program_)),
      base_(std::move(other.base_)),
      timeout_(other.timeout_),
      pool_(std::move(other.pool_)),
      calls_(other.calls_.load()) {
  std::lock_guard lock(other.timed_out_mu_);
  timed_out_ = std::move(other.timed_out_);
}

Git::~Git() = default;

Result<Git> Git::create(std::chrono::nanoseconds timeout, std::optional<std::size_t> pool_size) {
  process::Environment inherited = process::Environment::inherited();
  auto program = process::find_program("git", path_of(inherited));
  if (!program) return fail(Error::git_unavailable(OsError{ENOENT}));

  process::Command probe;
  probe.program = *program;
  probe.args = {"--version"};
  probe.envp = inherited.entries();
  probe.out = process::Output::Discard;
  probe.group = process::Group::Own;
  auto child = process::Child::spawn(probe);
  if (!child) return fail(Error::git_unavailable(child.error()));
  // Its exit status does not matter: a git that starts is a git we can use.
  // One that does not answer in time would hang every command after it.
  const auto waited = child->wait_until(process::deadline_after(timeout));
  if (waited.end != process::WaitEnd::Ended) {
    // The kill must come first, because the wait after it has no deadline and would block on a
    // probe that is still running.
    child->kill();
    child->wait_ended();
    return fail(Error::git_unavailable(waited.end == process::WaitEnd::Deadline ? OsError{ETIMEDOUT}
                                                                                 : waited.error));
  }

  std::size_t threads = pool_size.value_or(default_concurrency());
  // A requested pool size of 0 is raised to 1.
  if (threads == 0) threads = 1;
  auto pool = ThreadPool::create("sorvane-git-", threads);
  if (!pool) return fail(Error::thread_pool(pool.error()));

  process::Environment base = std::move(inherited);
  for (const auto& name : repository_vars()) base.remove(name);
  // With optional locks off, git skips background index refreshes that could get in the way of the
  // user's own git commands. With prompts off, it fails instead of waiting for credentials on the
  // terminal.
  base.set("GIT_OPTIONAL_LOCKS", "0");
  base.set("GIT_TERMINAL_PROMPT", "0");
  return Git(std::move(*program), std::move(base), timeout, std::move(pool.value()));
}

std::vector<std::string> Git::timed_out_dirs() const {
  std::lock_guard lock(timed_out_mu_);
  return {timed_out_.begin(), timed_out_.end()};
}

GitOutput Git::run_with_input(std::string_view dir, const std::vector<std::string>& args,
                              std::optional<std::string_view> input) const {
  calls_.fetch_add(1, std::memory_order_relaxed);
  {
    // The lock is dropped before git starts, so runs do not wait for each other. Two calls for one
    // folder may both pass this check and both time out; the second insert then changes nothing.
    std::lock_guard lock(timed_out_mu_);
    if (timed_out_.count(std::string(dir))) return GitOutput{{}, std::nullopt, false, true};
  }

  process::Environment child_env = base_;
  // These entries are applied last, so they win over base_, even for a name that create() removed.
  for (const auto& [name, value] : env) child_env.set(name, value);

  process::Command cmd;
  cmd.program = program_;
  cmd.args = {"--no-optional-locks", "-c", "core.fsmonitor=false", "-C", std::string(dir)};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  cmd.envp = child_env.entries();
  if (input) cmd.input = std::string(*input);
  cmd.group = process::Group::Own;

  auto child = process::Child::spawn(cmd);
  if (!child) return {};
  const auto waited = child->wait_until(process::deadline_after(timeout_));
  // Input git has not read by now will never be read.
  child->stop_input();

  GitOutput out;
  switch (waited.end) {
    case process::WaitEnd::Ended:
      // Output still held open after the grace belongs to something git
      // left behind in its group: end it rather than let it linger.
      if (!child->wait_output(process::Stream::Out, process::Clock::now() + kOutputGrace)) child->kill();
      out.stdout = child->take_output(process::Stream::Out);
      // The code stays unset when git did not exit by itself, such as when a signal ended it.
      if (waited.status.exited) out.code = waited.status.code;
      out.success = waited.status.success();
      break;
    // Only a missed deadline marks the folder. A failed wait kills the child in the same way but
    // leaves the folder open for another attempt.
    case process::WaitEnd::Deadline: {
      child->kill();
      child->wait_ended();
      out.timed_out = true;
      std::lock_guard lock(timed_out_mu_);
      timed_out_.insert(std::string(dir));
      break;
    }
    case process::WaitEnd::Failed:
      child->kill();
      child->wait_ended();
      break;
  }
  return out;
}

}  // namespace sorvane::git
