#pragma once
// The scheduler thread: every 60 s one tick. A tick checks the disk when
// 600 s have passed on the monotonic clock since the last check (whatever
// the gates below), then, unless example data is on, this is the first
// tick, something holds the busy slot, no command-line program is known or
// the user has not finished onboarding, runs at most one due rule (and
// says what it did in a "sorvane" notification) or else, when the last scan
// and the last attempt are `autoScanHours` old, an automatic scan.
//
// `Scheduler::tick` is one tick against `SchedulerPorts`; tests drive it
// with a fake clock. `scheduler_loop` repeats it for the application's
// lifetime; an exception ends only its tick.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "background/clock.h"
#include "background/rule_run.h"
#include "background/rule_timing.h"
#include "base/result.h"
#include "shell.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/settings.h"

namespace sorvane::app::background {

struct SchedulerPorts {
  Clock clock;
  std::function<LocalTime(std::int64_t)> local = local_breakdown;
  std::function<void()> check_disk;  // with after_cleanup false
  std::function<state::Settings()> settings;
  std::function<bool()> busy_free;
  std::function<bool()> cli_known;
  std::function<bool()> example_data;
  std::function<Result<state::ActionRecord, std::string>(const std::string& rule_id)> run_rule_now;
  std::function<std::int64_t()> last_scanned_at;  // the stored scan's `scannedAt`; 0 without one
  std::function<std::int64_t()> last_auto_scan;
  std::function<void(std::int64_t)> store_auto_scan;
  std::function<Result<nlohmann::json, std::string>()> run_scan;
  Shell* shell = nullptr;
  // An exception that escaped a tick; by default a panic of the loop's
  // thread: the crash log and stderr.
  std::function<void(std::exception_ptr)> on_failure;
};

class Scheduler {
 public:
  // Steps of one tick up to the pause.
  void tick(const SchedulerPorts& ports);
  // After the pause: later ticks may run rules and scans.
  void end_pass() { first_pass_ = false; }

 private:
  bool first_pass_ = true;
  std::optional<std::chrono::steady_clock::time_point> last_disk_check_;
};

// `scannedAt` of a last scan as a signed 64-bit integer; 0 when the value
// is missing, not an object, or holds anything but such an integer there.
std::int64_t last_scanned_at(const nlohmann::json* last_scan);

// "A scheduled cleanup freed {:.1} GB. Undo is in History." or
// "A scheduled cleanup didn't run: {}".
std::string rule_run_notice(const Result<state::ActionRecord, std::string>& result);

// The application's ports; `run_cleanup` is the cleanup runner's seam.
SchedulerPorts scheduler_ports(Shell& shell, state::AppState& state, RunCleanupFn run_cleanup);

[[noreturn]] void scheduler_loop(const SchedulerPorts& ports);

}  // namespace sorvane::app::background
