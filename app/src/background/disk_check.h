#pragma once
// One disk check: measure the home volume, add a sample to disk.jsonl when
// the last is 540 s old or more (always after a cleanup or undo), prune the
// file to 120 days, send the trend as "sorv://disk", refresh the tray, and
// warn when free space is low or just dropped by 5 GB or more (not after a
// cleanup; only with `alerts` and `onboarded`; the two warnings share one
// 6-hour gap).
//
// Checks run on several threads. One process-wide lock covers reading,
// appending and pruning, so a pruning rewrite never drops a line another
// check appended meanwhile; a history whose reading stopped early (a read
// error, a file too large) is never rewritten, since the rewrite would lose
// every line after that point. The notice time is claimed under
// its lock and the notification shown after it is released.

#include <cstdint>
#include <functional>
#include <string>

#include "disk_usage.h"
#include "shell.h"
#include "state/app_state.h"
#include "state/settings.h"

namespace sorvane::app::background {

struct DiskCheckPorts {
  std::string home;
  std::string data_dir;
  MeasureFn measure = disk_usage;
  std::function<std::int64_t()> now;
  std::function<state::Settings()> settings;
  // Under the notice-time lock: when 21,600 s have passed since the last
  // notice, store `now` as its time and answer true.
  std::function<bool(std::int64_t now)> claim_notice;
  Shell* shell = nullptr;
  std::function<void()> refresh_tray;
};

void check_disk(const DiskCheckPorts& ports, bool after_cleanup);

// The application's ports: its home and data folders, the settings and the
// notice time of `state`, the real clock and tray.
DiskCheckPorts disk_check_ports(Shell& shell, state::AppState& state);
void check_disk(Shell& shell, state::AppState& state, bool after_cleanup);

// The notice bodies.
std::string low_space_notice(std::uint64_t free, std::uint64_t total);
std::string space_drop_notice(std::uint64_t drop, std::int64_t elapsed_secs, std::uint64_t free);

}  // namespace sorvane::app::background
