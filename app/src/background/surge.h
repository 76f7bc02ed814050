#pragma once
// The fast-fill monitor: samples the home volume every 60 s (every 20 s
// while it drops fast), keeps the last 6 minutes in memory, and while the
// used space grows by at least 15 MB/s publishes a `Surge` in the
// application's surge slot, sends it as "sorv://surge" (null once when it
// ends) and warns when the disk would be full within the hour.
//
// Its samples never reach disk.jsonl and its notice has a gap of its own.
// `FastFillMonitor::cycle` is one pass of the loop; everything outside the
// thread comes through `FastFillPorts`, so tests run cycles on a fake clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "background/clock.h"
#include "background/disk_samples.h"
#include "disk_usage.h"
#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::background {

// rate_per_sec: growth of the used space over the last 180 s; minutes_to_full:
// free ÷ rate ÷ 60; free: at the latest sample. The application state's
// surge slot holds this record.
using state::Surge;

// {"ratePerSec":..,"minutesToFull":..,"free":..}, compact; null for none.
std::string serialize_surge(const std::optional<Surge>& surge);

// The least-squares growth over the samples of the last 180 s of `window`
// (at least 3 over at least 40 s), when it reaches 15,000,000 bytes/s.
std::optional<Surge> detect_surge(const std::vector<DiskSample>& window);

// "At this rate the disk is full in ~{} min: {:.1} GB/min, {:.1} GB left."
std::string fast_fill_notice(const Surge& surge);

struct FastFillPorts {
  std::function<std::optional<DiskUsage>()> measure_home;
  // Stores the new value in the surge slot under its lock; returns the old one.
  std::function<std::optional<Surge>(std::optional<Surge>)> swap_surge;
  // A settings snapshot's `alerts` and `onboarded`, both true.
  std::function<bool()> notices_allowed;
  Shell* shell = nullptr;
  Clock clock;
  // An exception that escaped a cycle; by default a panic of the loop's
  // thread: the crash log and stderr.
  std::function<void(std::exception_ptr)> on_failure;
};

class FastFillMonitor {
 public:
  // Measure, slide the window, publish, maybe notify.
  void cycle(const FastFillPorts& ports);
  // How long to sleep before the next cycle: 20 s after a drop of more than
  // 499,999,999 bytes between the last two samples or while the window
  // shows a surge, else 60 s.
  std::chrono::seconds pause() const;

  const std::vector<DiskSample>& window() const { return window_; }

 private:
  std::vector<DiskSample> window_;
  std::int64_t last_notice_ = 0;
};

// The application's ports: its home volume, surge slot and settings, the
// real clock.
FastFillPorts fast_fill_ports(Shell& shell, state::AppState& state);

// The monitor thread's body: cycles for the application's lifetime; an
// exception ends only its cycle.
[[noreturn]] void disk_monitor_loop(const FastFillPorts& ports);

}  // namespace sorvane::app::background
