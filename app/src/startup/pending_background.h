#pragma once
// SEAM: background work that setup starts and the command table answers,
// whose owners have not landed their entry points yet. Each function here
// is the one place to switch over when they do:
//   - start_scheduler: the scheduler loop (rules, automatic scans, disk
//     checks) on its thread; until then setup starts no scheduler.
//   - rule_schedule_reply: the `rule_schedule` reply from the rules' next
//     runs; until then "{}".
//   - fast_fill_ports: the disk monitor's ports over the application state.

#include <string>

#include "background/surge.h"
#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::startup {

// The body of the scheduler thread (runs for the process's life once built).
void scheduler_thread(Shell& shell, state::AppState& state);

// The `rule_schedule` reply: rule id to the Unix seconds of its next run.
std::string rule_schedule_reply(state::AppState& state);

// The fast-fill monitor's view of the application: the home volume, the
// state's surge slot, the settings' alert switches, the real clock.
background::FastFillPorts fast_fill_ports(Shell& shell, state::AppState& state);

}  // namespace sorvane::app::startup
