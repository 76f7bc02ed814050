/*
 * Decides once per tick whether background work is due and carries it out through a set of
 * callbacks. Disk checks are timed on the monotonic clock, while rules and automatic scans compare
 * wall-clock seconds. The application's callbacks read the shared state one piece at a time, so a
 * tick works from separate readings, not one consistent snapshot. The loop ends the first pass
 * after its pause, even when that tick threw.
 */
#include "background/scheduler.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "background/disk_check.h"
#include "cli/scan_flow.h"
#include "state/app_state.h"
#include "state/settings_store.h"
#include "threads/panic.h"

namespace sorvane::app::background {

namespace {

constexpr auto kDiskCheckInterval = std::chrono::seconds(600);
constexpr auto kTickPause = std::chrono::seconds(60);

}  // namespace

std::int64_t last_scanned_at(const nlohmann::json* last_scan) {
  if (!last_scan || !last_scan->is_object()) return 0;
  auto it = last_scan->find("scannedAt");
  if (it == last_scan->end()) return 0;
  // The JSON library's parser stores non-negative integers as unsigned, so both kinds occur;
  // 9223372036854775808 is one past the signed maximum and falls through to 0.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(v);
  }
  return 0;
}

std::string rule_run_notice(const Result<state::ActionRecord, std::string>& result) {
  if (result.ok())
    return fmt::format("A scheduled cleanup freed {:.1f} GB. Undo is in History.",
                       static_cast<double>(result->freed_bytes) / 1e9);
  return fmt::format("A scheduled cleanup didn't run: {}", result.error());
}

void Scheduler::tick(const SchedulerPorts& ports) {
  auto mono = ports.clock.monotonic();
  if (!last_disk_check_ || mono - *last_disk_check_ >= kDiskCheckInterval) {
    // Stamped before the check, so a check that throws is not repeated until 600 s later.
    last_disk_check_ = mono;
    ports.check_disk();
  }

  const state::Settings settings = ports.settings();
  const bool busy_free = ports.busy_free();
  const bool cli_known = ports.cli_known();
  if (ports.example_data()) return;
  if (first_pass_ || !busy_free || !cli_known) return;
  if (!settings.onboarded) return;

  const std::int64_t now = ports.clock.wall();
  const LocalTime local = ports.local(now);

  // The return below gives a due rule precedence: an automatic scan that is also due waits for a
  // later tick.
  if (const state::Rule* rule = first_due_rule(settings.rules, now, local)) {
    auto result = ports.run_rule_now(rule->id);
    ports.shell->notify("sorvane", rule_run_notice(result));
    return;
  }

  if (settings.auto_scan_hours == 0) return;
  // The newer of the two times counts. With 24 hours, a scan at 1000000 and an attempt at 1050000,
  // the next is due at 1050000 + 86400 = 1136400.
  const std::int64_t last_scan = ports.last_scanned_at();
  const std::int64_t attempt = ports.last_auto_scan();
  // 64-bit: the hours times 3600 does not fit 32 bits for large settings.
  if (now - std::max(last_scan, attempt) < std::int64_t{settings.auto_scan_hours} * 3600) return;
  // Stored before the scan starts, so one that fails or throws waits out the whole interval
  // instead of being retried every minute.
  ports.store_auto_scan(now);
  ports.shell->emit("sorv://scan-started", "null");
  auto scanned = ports.run_scan();
  if (!scanned.ok()) ports.shell->emit("sorv://error", nlohmann::json(scanned.error()).dump());
}

// The callbacks hold references to `shell` and `state`, so both must outlive the returned ports.
SchedulerPorts scheduler_ports(Shell& shell, state::AppState& state, RunCleanupFn run_cleanup) {
  SchedulerPorts p;
  p.clock = system_clock();
  p.check_disk = [&shell, &state] { check_disk(shell, state, false); };
  p.settings = [&state] { return state::settings_snapshot(state); };
  p.busy_free = [&state] {
    std::lock_guard lock(state.busy_mu);
    return !state.busy.has_value();
  };
  p.cli_known = [&state] {
    std::lock_guard lock(state.cli_mu);
    return state.cli.has_value();
  };
  p.example_data = [&state] { return state.example_data.load(); };
  p.run_rule_now = [&shell, &state, run_cleanup = std::move(run_cleanup)](const std::string& id) {
    return run_rule_now(shell, state, id, run_cleanup, wall_secs);
  };
  // The shared copy: the first tick at start warms it for the pages.
  p.last_scanned_at = [&state] {
    // The local keeps the copy alive while its bundle is read through a pointer.
    const auto copy = state.last_scan.get(state.data_dir);
    return last_scanned_at(copy ? &copy->bundle : nullptr);
  };
  p.last_auto_scan = [&state] {
    std::lock_guard lock(state.last_auto_scan_mu);
    return state.last_auto_scan;
  };
  p.store_auto_scan = [&state](std::int64_t at) {
    std::lock_guard lock(state.last_auto_scan_mu);
    state.last_auto_scan = at;
  };
  p.run_scan = [&shell, &state] { return cli::run_scan(shell, state); };
  p.shell = &shell;
  return p;
}

void scheduler_loop(const SchedulerPorts& ports) {
  Scheduler scheduler;
  for (;;) {
    try {
      scheduler.tick(ports);
    } catch (...) {
      if (ports.on_failure)
        ports.on_failure(std::current_exception());
      else
        (void)threads::report_failure(std::current_exception());
    }
    ports.clock.sleep(kTickPause);
    scheduler.end_pass();
  }
}

}  // namespace sorvane::app::background
