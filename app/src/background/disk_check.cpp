/*
 * Measures the disk, records the sample in a history file, publishes the trend and warns the user
 * when space runs short. check_disk works entirely through DiskCheckPorts, and disk_check_ports
 * binds those to the real application. record_sample holds the history lock and returns copies, so
 * the event, tray refresh and notification run after its release.
 */
#include "background/disk_check.h"

#include <limits>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "background/clock.h"
#include "background/disk_samples.h"
#include "background/disk_status.h"
#include "state/files.h"
#include "state/settings_store.h"
#include "windows/tray_status.h"

namespace sorvane::app::background {

namespace {

constexpr std::int64_t kSampleIntervalSecs = 540;
constexpr std::int64_t kRetentionSecs = 10368000;
constexpr std::int64_t kNoticeGapSecs = 21600;
// Sizes are decimal, matching the division by 1e9 in the notices: a 5 GB drop counts only below 50
// GB free.
constexpr std::uint64_t kDropBytes = 5000000000;
constexpr std::uint64_t kDropBelowFreeBytes = 50000000000;

std::mutex& history_lock() {
  static std::mutex mu;
  return mu;
}

std::int64_t clamp_i64(__int128 v) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
  return v < lo ? lo : v > hi ? hi : static_cast<std::int64_t>(v);
}

struct Previous {
  std::uint64_t drop = 0;       // free bytes lost since the last sample
  std::int64_t elapsed = 0;     // seconds since it
};

// Steps under the history lock: read, append, prune. Returns the history as
// it now stands and what the last stored sample says.
std::pair<std::vector<DiskSample>, std::optional<Previous>> record_sample(const std::string& data_dir,
                                                                          const DiskSample& current,
                                                                          bool after_cleanup) {
  std::lock_guard lock(history_lock());
  const std::string path = disk_samples_path(data_dir);
  DiskHistory history = read_disk_history(path);
  std::vector<DiskSample> samples = history.samples();

  std::optional<Previous> previous;
  if (!samples.empty()) {
    const DiskSample& last = samples.back();
    // The comparison guards the unsigned subtraction: if free space grew, the drop is 0 instead of
    // a huge wrapped number.
    previous = Previous{last.free > current.free ? last.free - current.free : 0,
                        clamp_i64(static_cast<__int128>(current.ts) - last.ts)};
  }
  // The order matters: previous is empty exactly when samples is, so the first test protects the
  // dereference in the last. The last sample's data is returned even when nothing is stored.
  if (!(samples.empty() || after_cleanup || previous->elapsed >= kSampleIntervalSecs)) return {samples, previous};

  std::string line = write_disk_sample(current);
  (void)state::append_bytes(path, line + "\n");
  samples.push_back(current);

  const __int128 cutoff = static_cast<__int128>(current.ts) - kRetentionSecs;
  // Looking at the first sample relies on the history being oldest first, and avoids rewriting the
  // file when nothing has expired. With ts = 20,000,000 the cutoff is 9,632,000, and a sample of
  // exactly that time stays.
  if (samples.front().ts >= cutoff) return {samples, previous};
  std::erase_if(samples, [cutoff](const DiskSample& s) { return s.ts < cutoff; });
  (void)prune_disk_history(data_dir, clamp_i64(cutoff));
  return {samples, previous};
}

}  // namespace

std::string low_space_notice(std::uint64_t free, std::uint64_t total) {
  // The total must not be 0; check_disk tests that first. The percentage is rounded down:
  // 23,460,000,000 free of 500,000,000,000 reads "23.5 GB free (4% of the disk)".
  auto percent = static_cast<std::uint64_t>(static_cast<unsigned __int128>(free) * 100 / total);
  return fmt::format("{:.1f} GB free ({}% of the disk). sorvane can show you what is safe to reclaim.",
                     static_cast<double>(free) / 1e9, percent);
}

std::string space_drop_notice(std::uint64_t drop, std::int64_t elapsed_secs, std::uint64_t free) {
  std::int64_t minutes = elapsed_secs / 60;
  // Anything under 120 seconds, negative spans included, is shown as 1 minute; 150 seconds gives
  // 2.
  if (minutes < 2) minutes = 1;
  return fmt::format("Free space dropped {:.1f} GB in {} minutes, {:.1f} GB left.", static_cast<double>(drop) / 1e9,
                     minutes, static_cast<double>(free) / 1e9);
}

void check_disk(const DiskCheckPorts& ports, bool after_cleanup) {
  auto usage = ports.measure(ports.home);
  // A failed measurement ends the check before a sample is stored or an event sent.
  if (!usage) return;
  const DiskSample current{ports.now(), usage->total, usage->free};

  auto [samples, previous] = record_sample(ports.data_dir, current, after_cleanup);

  ports.shell->emit("sorv://disk", serialize_disk_status(fill_rate(samples, current)));
  if (ports.refresh_tray) ports.refresh_tray();

  if (after_cleanup) return;
  state::Settings settings = ports.settings();
  if (!settings.alerts || !settings.onboarded) return;

  std::optional<std::string> body;
  // Multiplying both sides avoids rounding, and 128 bits avoid overflow. The test is strict: with
  // a 10 percent limit, 50 GB free of 500 GB gives no warning.
  if (current.total > 0 && static_cast<unsigned __int128>(current.free) * 100 <
                               static_cast<unsigned __int128>(current.total) * settings.alert_free_percent) {
    body = low_space_notice(current.free, current.total);
  } else if (previous && current.free < kDropBelowFreeBytes && previous->drop >= kDropBytes) {
    body = space_drop_notice(previous->drop, previous->elapsed, current.free);
  }
  // The claim comes last because it uses up the notice gap; a check with nothing to report must
  // not spend it.
  if (body && ports.claim_notice(current.ts)) ports.shell->notify("Disk space is running low", *body);
}

DiskCheckPorts disk_check_ports(Shell& shell, state::AppState& state) {
  DiskCheckPorts ports;
  ports.home = state.home;
  ports.data_dir = state.data_dir;
  ports.now = wall_secs;
  // The callbacks hold references, so shell and state must outlive the returned ports.
  ports.settings = [&state] { return state::settings_snapshot(state); };
  ports.claim_notice = [&state](std::int64_t now) {
    // One lock covers both test and store, so two concurrent checks cannot both claim a notice.
    std::lock_guard lock(state.last_low_space_notice_mu);
    // Signed arithmetic handles a clock set back: 9,000 after a notice at 10,000 gives -1,000,
    // which is refused.
    if (static_cast<__int128>(now) - state.last_low_space_notice < kNoticeGapSecs) return false;
    state.last_low_space_notice = static_cast<std::uint64_t>(now < 0 ? 0 : now);
    return true;
  };
  ports.shell = &shell;
  ports.refresh_tray = [&shell, &state] { windows::refresh_tray(shell, state); };
  return ports;
}

void check_disk(Shell& shell, state::AppState& state, bool after_cleanup) {
  check_disk(disk_check_ports(shell, state), after_cleanup);
}

}  // namespace sorvane::app::background
