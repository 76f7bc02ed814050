#pragma once
// The runner for the programs a cleanup starts to change something: a tool's
// own cleanup command and the git commands that remove worktrees. Each runs
// in a process group of its own that is recorded while it runs, so the
// interrupt handler can end it and everything it started at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "base/result.h"

namespace sorvane::clean::process {

struct RunSpec {
  // A bare name is looked up on the absolute entries of the child's PATH; a
  // name with "/" must be absolute.
  std::string program;
  std::vector<std::string> args;
  // Working folder; "/" when absent, so a command never depends on where the
  // program was started.
  std::optional<std::string> cwd;
  // Set in order over this process's environment (a later pair wins), after
  // the names of env_remove were removed.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> env_remove;
  // Counted from the start of the child; huge values mean no practical limit.
  std::chrono::nanoseconds timeout{0};
};

struct ProcOutput {
  std::string stdout;  // empty when it could not be collected in time
  std::string stderr;
  bool exited = false;     // ended through exit, not a signal
  std::int32_t code = 0;   // exit code when exited, else 0
  bool success = false;    // exited with code 0
  bool timed_out = false;  // the limit ran out and the group was killed

  // The last non-blank line of stderr, else of stdout, trimmed and cut to 300
  // characters ("…" last); empty when there is none.
  std::string summary() const;
};

// Why a command could not be run: the system's error, or a program that is a
// package-manager download shim, which a cleanup never starts.
struct RunError {
  enum class Kind { Os, DownloadShim };
  Kind kind = Kind::Os;
  OsError os;
  std::string text() const;
};

// Starts the command and waits for it; the output of a run that ended by the
// time limit has timed_out set. Errors: not found, not startable (ETXTBSY is
// retried, five attempts in all), a download shim, or a failed wait.
Result<ProcOutput, RunError> run(const RunSpec& spec);


// The process group of the running cleanup command, 0 when none runs.
extern std::atomic<std::int32_t> ACTIVE_GROUP;

// SIGKILL to the group in ACTIVE_GROUP, if any. Async-signal-safe: it only
// loads an atomic and sends a signal.
void kill_active_command() noexcept;

}  // namespace sorvane::clean::process
