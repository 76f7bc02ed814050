/*
 * Runs one external command to completion or timeout and turns the outcome into a ProcOutput, or a
 * RunError if it could not be started or waited for. run builds the environment, resolves the
 * program, starts it in its own process group, waits, then gathers both streams. While the child
 * is alive its group id sits in ACTIVE_GROUP, which kill_active_command reads to kill the command
 * from an interrupt handler. There is one slot for the whole process, so a second run at the same
 * time would overwrite the first one's entry.
 */
#include "sorvane/clean/process.h"

#include <signal.h>

#include <cerrno>

#include "base/process/child.h"
#include "base/process/deadline.h"
#include "base/process/environment.h"
#include "base/process/program.h"
#include "base/process/text.h"
#include "base/utf8.h"
#include "sorvane/system/tools.h"

namespace sorvane::clean::process {

namespace proc = sorvane::process;
using namespace std::chrono_literals;

// Process group of the running command; 0 means there is nothing to kill.
std::atomic<std::int32_t> ACTIVE_GROUP{0};
static_assert(std::atomic<std::int32_t>::is_always_lock_free,
              "the interrupt handler reads the slot; it must not take a lock");

namespace {

constexpr int kStartAttempts = 5;
constexpr auto kBusyPause = 20ms;
// After the command ended, how long each stream may take to reach its end.
constexpr auto kOutputWait = 2s;
constexpr std::size_t kSummaryChars = 300;

// Clears the slot on every way out once the child has been started.
struct ActiveSlot {
  // A pid that is not positive is stored as 0, which kill_active_command ignores.
  explicit ActiveSlot(pid_t pid) { ACTIVE_GROUP.exchange(pid > 0 ? pid : 0); }
  ~ActiveSlot() { ACTIVE_GROUP.exchange(0); }
};

// A stream that has not ended in time yields an empty string, not the part read so far.
std::string collect(proc::Child& child, proc::Stream s) {
  if (!child.wait_output(s, proc::Clock::now() + kOutputWait)) return {};
  return child.take_output(s);
}

// The last line of `text` that is not blank, trimmed.
std::string_view last_line(std::string_view text) {
  // For "a\nb\r\n\n" the first two passes see empty lines and cut the text back; the third finds
  // "b\r" and returns "b".
  while (!text.empty()) {
    const auto nl = text.rfind('\n');
    std::string_view line = nl == std::string_view::npos ? text : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = proc::trim_space(line);
    if (!line.empty()) return line;
    if (nl == std::string_view::npos) break;
    text = text.substr(0, nl);
  }
  return {};
}

}  // namespace

std::string RunError::text() const {
  if (kind == Kind::DownloadShim) return "it is a package-manager download shim, which is never run";
  return os.text();
}

void kill_active_command() noexcept {
  // The negative id makes kill signal the whole group. The test for a positive value matters:
  // kill(0) would hit the caller's own group.
  const std::int32_t group = ACTIVE_GROUP.load();
  if (group > 0) ::kill(-group, SIGKILL);
}

Result<ProcOutput, RunError> run(const RunSpec& spec) {
  proc::Environment env = proc::Environment::inherited();
  // Removals come first, so a name in both lists ends up with the value from spec.env.
  for (const auto& name : spec.env_remove) env.remove(name);
  for (const auto& [name, value] : spec.env) env.set(name, value);

  std::optional<std::string> program;
  // A relative name with a slash, such as "bin/tool", leaves program unset and ends as ENOENT; it
  // is neither searched in PATH nor tried against a folder.
  if (spec.program.find('/') != std::string::npos) {
    // An absolute name goes to the start as it is, so its own error is told.
    if (spec.program.front() == '/') program = spec.program;
  } else {
    const std::string* path = env.get("PATH");
    program = proc::find_program(spec.program, path ? std::optional<std::string_view>(*path)
                                                    : std::nullopt);
  }
  if (!program) return fail(RunError{RunError::Kind::Os, OsError{ENOENT}});
  if (system::tools::is_downloading_shim(*program))
    return fail(RunError{RunError::Kind::DownloadShim, {}});

  proc::Command cmd;
  cmd.program = *program;
  cmd.args = spec.args;
  cmd.envp = env.entries();
  cmd.cwd = spec.cwd ? *spec.cwd : std::string(1, '/');
  cmd.err = proc::Output::Capture;
  cmd.group = proc::Group::Own;

  auto child = proc::spawn_retrying_busy(cmd, kStartAttempts, kBusyPause, proc::PauseAfterLast::Yes);
  if (!child) return fail(RunError{RunError::Kind::Os, child.error()});

  ProcOutput out;
  {
    // Declared after `child`, so the slot is cleared before the child is
    // reaped: the group id it names cannot be reused while it is set.
    ActiveSlot slot(child->pid());
    const auto waited = child->wait_until(proc::deadline_after(spec.timeout));
    switch (waited.end) {
      case proc::WaitEnd::Failed:
        child->kill();
        child->wait_ended();
        return fail(RunError{RunError::Kind::Os, waited.error});
      case proc::WaitEnd::Deadline:
        child->kill();
        child->wait_ended();
        // A timeout is not a RunError: the caller gets a ProcOutput with timed_out set and
        // whatever output could be collected.
        out.timed_out = true;
        break;
      case proc::WaitEnd::Ended:
        out.exited = waited.status.exited;
        // code is also 0 when the command did not exit by itself, so read it together with exited
        // or success.
        out.code = waited.status.exited ? waited.status.code : 0;
        out.success = waited.status.success();
        break;
    }
    out.stdout = collect(*child, proc::Stream::Out);
    out.stderr = collect(*child, proc::Stream::Err);
  }
  child->reap();
  return out;
}

std::string ProcOutput::summary() const {
  const std::string err = lossy_utf8(stderr);
  std::string line(last_line(err));
  if (line.empty()) {
    const std::string out = lossy_utf8(stdout);
    line = std::string(last_line(out));
  }
  if (code_points(line) <= kSummaryChars) return line;
  std::size_t chars = 0, cut = 0;
  // Each turn takes one lead byte and its continuation bytes (10xxxxxx), so no character is split.
  // A line of 350 code points keeps 299, and the ellipsis makes 300.
  while (cut < line.size() && chars < kSummaryChars - 1) {
    ++cut;
    while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
    ++chars;
  }
  return line.substr(0, cut) + "\u2026";
}

}  // namespace sorvane::clean::process
