#include "cli/runner.h"

#include <signal.h>

#include <mutex>
#include <optional>

#include "base/process/child.h"
#include "base/process/environment.h"
#include "base/process/line_reader.h"
#include "base/process/text.h"
#include "base/utf8.h"
#include "cli/login_path.h"
#include "state/compact_json.h"
#include "state/strict_json.h"

namespace sorvane::app::cli {
namespace {

using nlohmann::json;

// Two runs never overlap; a second caller waits for the first.
std::mutex g_run_lock;

std::mutex g_pid_lock;
std::optional<pid_t> g_pid;

// Once the child has ended, its pipes get this long to reach their end: a
// grandchild that kept them open must not hold the run forever.
constexpr auto kDrainAfterExit = std::chrono::seconds(5);

process::Environment child_environment() {
  process::Environment env = process::Environment::inherited();
  env.set("PATH", login_shell_path());
  env.set("NO_COLOR", "1");
  env.set("SORVANE_ACTOR", "app");
  env.remove("GIT_DIR");
  env.remove("GIT_WORK_TREE");
  return env;
}

void set_pid(std::optional<pid_t> pid) {
  std::lock_guard lock(g_pid_lock);
  g_pid = pid;
}

std::string_view strip_warning_prefixes(std::string_view line) {
  constexpr std::string_view prefix = "warning: ";
  while (line.substr(0, prefix.size()) == prefix) line.remove_prefix(prefix.size());
  return line;
}

}  // namespace

CliProgressReader::CliProgressReader(ProgressFn on_progress) : on_progress_(std::move(on_progress)) {}

void CliProgressReader::feed(std::string_view bytes) {
  splitter_.feed(bytes, [this](std::string_view text) {
    if (!stopped_) line(text);
  });
}

std::vector<std::string> CliProgressReader::finish() {
  splitter_.finish([this](std::string_view text) {
    if (!stopped_) line(text);
  });
  return std::move(lines_);
}

void CliProgressReader::line(std::string_view text) {
  if (!is_valid_utf8(text)) {
    stopped_ = true;
    return;
  }
  const json value = state::parse_json(text);
  if (value.is_object()) {
    const auto type = value.find("type");
    if (type != value.end() && *type == "progress") {
      const auto event = value.find("event");
      const auto message = value.find("message");
      if (event != value.end() && *event == "warning" && message != value.end() && message->is_string())
        lines_.push_back(message->get<std::string>());
      if (on_progress_) on_progress_(value);
      return;
    }
  }
  if (process::trim_space(text).empty()) return;
  lines_.emplace_back(strip_warning_prefixes(text));
}

Result<CliRun, std::string> run_cli(const std::string& program, const std::vector<std::string>& args,
                                    const ProgressFn& on_progress) {
  std::lock_guard run_lock(g_run_lock);

  // The reader thread owns the stderr side until the run collects it; a
  // callback that fails loses the lines but not the run.
  std::mutex progress_mu;
  CliProgressReader progress(on_progress);
  bool progress_failed = false;

  process::Command cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.envp = child_environment().entries();
  cmd.cwd = std::string("/");
  cmd.out = process::Output::Capture;
  cmd.err = process::Output::Capture;
  // Should the application die (killed, crashed), the program hears of it as
  // a hang-up: a cleanup stops after its current item and logs what it did.
  // Not SIGINT: the kernel signals again each time it hands the child on to
  // another of our threads that is ending too, and a second SIGINT ends a
  // cleanup at once, in the middle of its command; repeated hang-ups never
  // do. This thread waits for the child below, so it outlives it.
  cmd.parent_death_signal = SIGHUP;
  cmd.err_sink = [&](std::string_view chunk) {
    std::lock_guard lock(progress_mu);
    if (progress_failed) return;
    try {
      progress.feed(chunk);
    } catch (...) {
      progress_failed = true;
    }
  };

  auto spawned = process::Child::spawn(cmd);
  if (!spawned) return fail("could not start " + program + ": " + spawned.error().text());
  process::Child& child = *spawned;
  set_pid(child.pid());

  process::WaitResult waited;
  do {
    waited = child.wait_until(process::deadline_after(process::kLongestLimit));
  } while (waited.end == process::WaitEnd::Deadline);

  // Cleared while the child is still unreaped: its id cannot be reused yet.
  set_pid(std::nullopt);
  const auto drain_deadline = process::Clock::now() + kDrainAfterExit;
  child.wait_output(process::Stream::Out, drain_deadline);
  child.wait_output(process::Stream::Err, drain_deadline);
  std::string out = child.take_output(process::Stream::Out);
  (void)child.take_output(process::Stream::Err);
  if (waited.end != process::WaitEnd::Ended) child.kill();
  child.reap();

  CliRun run;
  run.stdout_text = is_valid_utf8(out) ? std::move(out) : std::string();
  run.success = waited.end == process::WaitEnd::Ended && waited.status.success();
  std::lock_guard lock(progress_mu);
  if (!progress_failed) {
    try {
      run.lines = progress.finish();
    } catch (...) {
      run.lines.clear();
    }
  }
  return run;
}

void emit_progress(Shell& shell, const json& progress) {
  shell.emit("sorv://progress", state::compact_json(progress));
}

std::string cli_error_message(const CliRun& run) {
  const json doc = state::parse_json(run.stdout_text);
  if (doc.is_object()) {
    const auto error = doc.find("error");
    if (error != doc.end() && error->is_object()) {
      const auto message = error->find("message");
      if (message != error->end() && message->is_string()) {
        const auto hint = error->find("hint");
        if (hint != error->end() && hint->is_string())
          return message->get<std::string>() + ". " + hint->get<std::string>();
        return message->get<std::string>();
      }
    }
  }
  if (!run.lines.empty()) return run.lines.back();
  return "sorvane stopped without a result";
}

std::vector<std::string> skip_args(bool supported, const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  if (!supported) return out;
  for (const auto& p : paths) {
    out.push_back("--skip");
    out.push_back(p);
  }
  return out;
}

std::string root_arg(const std::string& root) { return !root.empty() && root.front() == '-' ? "./" + root : root; }

bool cancel_cli() {
  std::lock_guard lock(g_pid_lock);
  if (!g_pid) return false;
  return ::kill(*g_pid, SIGINT) == 0;
}

int running_cli_pid() {
  std::lock_guard lock(g_pid_lock);
  return g_pid ? static_cast<int>(*g_pid) : 0;
}

}  // namespace sorvane::app::cli
