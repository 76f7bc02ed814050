#pragma once
// The one application state, built by setup before any thread that uses it
// starts and never replaced. Each field that changes has a lock of its own,
// held only to copy a value out or store one in; example-data mode is an
// atomic flag. `data_dir` and `home` never change after setup.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "state/agent_session.h"
#include "state/cli_location.h"
#include "state/last_scan_cache.h"
#include "state/settings.h"

namespace sorvane::app::state {

// The fast-fill state that the disk monitor publishes.
struct Surge {
  double rate_per_sec = 0;
  double minutes_to_full = 0;
  std::uint64_t free = 0;
};

struct AppState {
  AppState(std::string data_dir, std::string home, Settings settings, bool example_data)
      : data_dir(std::move(data_dir)), home(std::move(home)), settings(std::move(settings)),
        example_data(example_data) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const std::string data_dir;
  const std::string home;  // "/" when no home folder was found

  std::mutex settings_mu;
  Settings settings;
  // Held across every read-modify-write-swap of the settings (a save, a
  // rule's `lastRun` stamp), so neither loses the other's change; the value
  // lock above is still only held to copy or swap.
  std::mutex settings_writer_mu;

  std::mutex cli_mu;
  std::optional<CliLocation> cli;
  // Counts started lookups: only the latest may store its result.
  std::uint64_t cli_lookups_started = 0;

  std::mutex agent_sessions_mu;
  std::optional<AgentSessionMap> agent_sessions;

  std::mutex last_low_space_notice_mu;
  std::uint64_t last_low_space_notice = 0;

  std::mutex last_auto_scan_mu;
  std::int64_t last_auto_scan = 0;

  std::mutex busy_mu;
  std::optional<std::string> busy;
  // Under busy_mu too: when the application's own cleanup that holds the
  // slot began (Unix seconds), so History can tell its log lines, whose
  // record is still to come, from older runs' lines.
  std::optional<std::int64_t> cleanup_started;
  // Under busy_mu too: whether the application is ending. `when_idle` (main
  // closed with no tray to bring it back, or Quit during an undo) ends it
  // once the slot is free and no job is still finishing what follows its
  // slot (a rule's stamp); a second launch calls that off. `asked`: the
  // shell was asked to exit, and the slot stays taken.
  enum class End { running, when_idle, asked } end = End::running;
  int jobs_finishing = 0;

  std::mutex surge_mu;
  std::optional<Surge> surge;

  std::atomic<bool> example_data;

  // Guards itself.
  LastScanCache last_scan;
};

}  // namespace sorvane::app::state
