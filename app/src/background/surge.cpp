/*
 * Estimates how fast the disk fills by fitting a straight line through recent measurements of its
 * used space. Each cycle adds a sample, drops old ones, fits the rest, then swaps the result into
 * shared state and reports it. The pause is worked out from the same window, so it must be asked
 * for after the cycle, as the loop does. The window and the notice time belong to one monitor and
 * have no lock, so one thread should drive it.
 */
#include "background/surge.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "background/json_number.h"
#include "state/settings_store.h"
#include "threads/panic.h"

namespace sorvane::app::background {

namespace {

constexpr std::int64_t kWindowSecs = 360;
constexpr std::int64_t kFitSecs = 180;
constexpr std::int64_t kMinFitSpanSecs = 40;
constexpr double kSurgeBytesPerSec = 15000000.0;
constexpr double kNoticeMinutes = 60.0;
constexpr std::int64_t kNoticeGapSecs = 900;
constexpr std::uint64_t kFastDropBytes = 499999999;

}  // namespace

std::string serialize_surge(const std::optional<Surge>& surge) {
  if (!surge) return "null";
  return fmt::format(R"({{"ratePerSec":{},"minutesToFull":{},"free":{}}})", json_number(surge->rate_per_sec),
                     json_number(surge->minutes_to_full), surge->free);
}

// Expects samples in time order, since the last one sets the cut-off and the span is last minus
// first. Used space of 0, 0.4 and 0.8 GB at 0, 20 and 40 s gives sxx = 800 and sxy = 16e9, so
// 20,000,000 bytes/s; with 60 GB free that is 50 minutes.
std::optional<Surge> detect_surge(const std::vector<DiskSample>& window) {
  if (window.empty()) return std::nullopt;
  const DiskSample& last = window.back();
  const __int128 since = static_cast<__int128>(last.ts) - kFitSecs;
  std::vector<const DiskSample*> fit;
  for (const DiskSample& s : window)
    if (s.ts >= since) fit.push_back(&s);
  if (fit.size() < 3 || static_cast<__int128>(fit.back()->ts) - fit.front()->ts < kMinFitSpanSecs)
    return std::nullopt;

  double n = static_cast<double>(fit.size());
  double sum_x = 0, sum_y = 0;
  for (const DiskSample* s : fit) {
    sum_x += static_cast<double>(s->ts);
    sum_y += static_cast<double>(used_bytes(*s));
  }
  // Centring on the means keeps the products small; squared epoch seconds would exceed what a
  // double holds exactly.
  double mean_x = sum_x / n, mean_y = sum_y / n;
  double sxx = 0, sxy = 0;
  for (const DiskSample* s : fit) {
    double dx = static_cast<double>(s->ts) - mean_x;
    sxx += dx * dx;
    sxy += dx * (static_cast<double>(used_bytes(*s)) - mean_y);
  }
  if (!(sxx > 0)) return std::nullopt;
  double rate = sxy / sxx;
  // Negated so that NaN fails too; passing also means the division below has a rate well above
  // zero.
  if (!(rate >= kSurgeBytesPerSec)) return std::nullopt;
  return Surge{rate, static_cast<double>(last.free) / rate / 60.0, last.free};
}

std::string fast_fill_notice(const Surge& surge) {
  // std::round takes halves away from zero; the notice is only shown within
  // the hour, so the minutes are small and finite.
  double minutes = std::max(1.0, std::round(surge.minutes_to_full));
  return fmt::format("At this rate the disk is full in ~{} min: {:.1f} GB/min, {:.1f} GB left.",
                     static_cast<long long>(minutes), surge.rate_per_sec * 60.0 / 1e9,
                     static_cast<double>(surge.free) / 1e9);
}

void FastFillMonitor::cycle(const FastFillPorts& ports) {
  auto usage = ports.measure_home();
  // A failed measurement leaves the window and the published surge as they were.
  if (!usage) return;
  std::int64_t now = ports.clock.wall();
  window_.push_back({now, usage->total, usage->free});
  const __int128 oldest = static_cast<__int128>(now) - kWindowSecs;
  std::erase_if(window_, [oldest](const DiskSample& s) { return s.ts < oldest; });

  std::optional<Surge> surge = detect_surge(window_);
  std::optional<Surge> before = ports.swap_surge(surge);
  if (surge || before) ports.shell->emit("sorv://surge", serialize_surge(surge));

  if (surge && now - last_notice_ >= kNoticeGapSecs && surge->minutes_to_full <= kNoticeMinutes &&
      ports.notices_allowed()) {
    last_notice_ = now;
    ports.shell->notify("Your disk is filling fast", fast_fill_notice(*surge));
  }
}

std::chrono::seconds FastFillMonitor::pause() const {
  using std::chrono::seconds;
  // Reacts to one large drop before a fit is possible, which takes three samples; at 20 s apart
  // they just span the required 40 s.
  if (window_.size() >= 2) {
    const DiskSample& prev = window_[window_.size() - 2];
    const DiskSample& last = window_.back();
    if (prev.free > last.free && prev.free - last.free > kFastDropBytes) return seconds(20);
  }
  return detect_surge(window_) ? seconds(20) : seconds(60);
}

FastFillPorts fast_fill_ports(Shell& shell, state::AppState& state) {
  FastFillPorts p;
  p.measure_home = [&state] { return disk_usage(state.home); };
  p.swap_surge = [&state](std::optional<Surge> value) {
    std::lock_guard lock(state.surge_mu);
    // Swapping with the by-value parameter leaves the old surge there to be returned.
    std::swap(value, state.surge);
    return value;
  };
  p.notices_allowed = [&state] {
    state::Settings s = state::settings_snapshot(state);
    return s.alerts && s.onboarded;
  };
  p.shell = &shell;
  p.clock = system_clock();
  return p;
}

void disk_monitor_loop(const FastFillPorts& ports) {
  FastFillMonitor monitor;
  for (;;) {
    try {
      monitor.cycle(ports);
    } catch (...) {
      if (ports.on_failure)
        ports.on_failure(std::current_exception());
      else
        (void)threads::report_failure(std::current_exception());
    }
    ports.clock.sleep(monitor.pause());
  }
}

}  // namespace sorvane::app::background
