/*
 * Ties the disk monitor's ports to the application state through callbacks that hold it by
 * reference, so the state and the shell must outlive the returned ports.
 */
#include "startup/pending_background.h"

#include <mutex>

#include "state/settings_store.h"

namespace sorvane::app::startup {

void scheduler_thread(Shell&, state::AppState&) {}

std::string rule_schedule_reply(state::AppState&) { return "{}"; }

background::FastFillPorts fast_fill_ports(Shell& shell, state::AppState& state) {
  background::FastFillPorts ports;
  ports.measure_home = [&state] { return background::disk_usage(state.home); };
  ports.swap_surge = [&state](std::optional<background::Surge> next) {
    // One lock covers both the read of the old surge and the write of the new one, so two swaps
    // cannot both get the same old value. An empty `next` clears the slot.
    std::lock_guard lock(state.surge_mu);
    std::optional<background::Surge> before;
    if (state.surge) before = background::Surge{state.surge->rate_per_sec, state.surge->minutes_to_full, state.surge->free};
    if (next) {
      state.surge = state::Surge{next->rate_per_sec, next->minutes_to_full, next->free};
    } else {
      state.surge.reset();
    }
    return before;
  };
  ports.notices_allowed = [&state] {
    // Settings are read at each call, so a changed switch counts from the next question on.
    auto s = state::settings_snapshot(state);
    return s.alerts && s.onboarded;
  };
  ports.shell = &shell;
  ports.clock = background::system_clock();
  return ports;
}

}  // namespace sorvane::app::startup
