#pragma once
// The one way the desktop application runs the command-line program: one
// run at a time in the whole process, a fixed environment (the login
// shell's PATH, NO_COLOR=1, SORVANE_ACTOR=app, no GIT_DIR or GIT_WORK_TREE),
// stdin from /dev/null, working folder "/", no time limit, and SIGHUP to the
// child should the application end before it. Progress objects
// on the child's stderr reach the callback while it runs; stdout is the
// run's document.
//
// The running child's process id is kept where `cancel_cli` finds it. It is
// cleared before the child is reaped and `cancel_cli` signals while holding
// its lock, so a signal can never reach a recycled process id.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/process/line_reader.h"
#include "base/result.h"
#include "shell.h"

namespace sorvane::app::cli {

struct CliRun {
  std::string stdout_text;          // the whole stdout when valid UTF-8, else empty
  std::vector<std::string> lines;   // warnings and other stderr lines, in order
  bool success = false;             // exited with status 0
};

// Called on the runner's reader thread, once per progress object.
using ProgressFn = std::function<void(const nlohmann::json&)>;

// Runs `program` (an absolute path) with `args` to its end. Fails only when
// the child cannot be started: "could not start {program}: {reason} (os error N)".
Result<CliRun, std::string> run_cli(const std::string& program, const std::vector<std::string>& args,
                                    const ProgressFn& on_progress);

// The stderr side of a run: fed the bytes as they arrive, it passes each
// progress object to the callback and keeps the lines the user should see.
// Reading stops at the first line that is not UTF-8.
class CliProgressReader {
 public:
  explicit CliProgressReader(ProgressFn on_progress);
  void feed(std::string_view bytes);
  // The last line without "\n" is taken, then the kept lines returned.
  std::vector<std::string> finish();

 private:
  void line(std::string_view text);

  ProgressFn on_progress_;
  process::LineSplitter splitter_;
  std::vector<std::string> lines_;
  bool stopped_ = false;
};

// The progress callback of scans and cleanups: "sorv://progress" with the object.
void emit_progress(Shell& shell, const nlohmann::json& progress);

// The user-facing reason of a failed run: the JSON error document's message
// (". " and its hint when it has one), else the last stderr line, else
// "sorvane stopped without a result".
std::string cli_error_message(const CliRun& run);

// "--skip" and each path, when the program supports it; else nothing.
std::vector<std::string> skip_args(bool supported, const std::vector<std::string>& paths);
// A root as an operand: one beginning with "-" goes as "./" + root (the same
// folder seen from "/", the runs' working folder), so it can never be read
// as an option.
std::string root_arg(const std::string& root);

// SIGINT to the running child; false when none runs or the signal was refused.
bool cancel_cli();
// The running child's process id, 0 when none (for tests and diagnostics).
int running_cli_pid();

}  // namespace sorvane::app::cli
