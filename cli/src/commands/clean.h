#pragma once
// `sorvane clean`: scan, plan, then a dry run, the JSON document, the
// checklist or the prompt, and finally the cleanup item by item with a line
// for each result as it happens. The only command that changes the disk.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "cli_tree/command_tree.h"
#include "commands/result.h"
#include "sorvane/clean/plan.h"
#include "sorvane/project_detectors.h"
#include "sorvane/system/table.h"

namespace sorvane::cli::commands::clean {

// The handler of every ending signal (SIGINT, SIGTERM, SIGHUP) while a
// cleanup runs. First: set the executing run's stop flag, so it stops after
// the current item. Second SIGINT or SIGTERM: kill the running cleanup
// command's process group, and every other child group (git re-checks, tool
// queries), and exit at once with 128 + the signal's number (130 for
// Ctrl-C). A hang-up only ever stops after the current item: it is also the
// desktop app's parent-death signal, which the kernel may send several
// times as the dying app's threads end. Async-signal-safe.
void on_ending_signal(int sig) noexcept;

// Where the detectors of a cleanup come from; tests hand in their own.
struct Detectors {
  std::function<DetectorList()> project = detectors::project_detectors;
  std::function<DetectorList()> system = ::sorvane::system::detectors;
};

CommandResult run(const CleanArgs& args, const GlobalArgs& global, const Detectors& source);
// The dispatch entry.
CommandResult command(const cli_tree::Cli& cli);

::sorvane::clean::Selection selection_of(const CleanArgs& args);
// SORVANE_CLEAN_TIMEOUT_SECS: an unsigned decimal number of seconds, one
// optional leading "+"; nothing for anything else. Huge values saturate.
std::optional<std::chrono::milliseconds> clean_timeout(const char* value);
// The prompt's answer executes: "y" or "yes", blanks and ASCII case ignored.
bool confirms(std::string_view answer);

}  // namespace sorvane::cli::commands::clean
