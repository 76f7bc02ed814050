#pragma once
// The settings held in the application state: copies out, the event that
// announces a new value, and the two writers (a save and a rule run's
// `lastRun` stamp). Each writer holds the state's settings-writer lock from
// its read to its swap and emits before releasing it, so two writers never
// lose each other's change and the pages get their values in order.

#include <cstdint>
#include <string>

#include "base/result.h"
#include "shell.h"
#include "state/app_state.h"
#include "state/settings.h"

namespace sorvane::app::state {

// A copy of the current settings.
Settings settings_snapshot(AppState& state);

// "sorv://settings" with the compact form.
void emit_settings(Shell& shell, const Settings& s);

struct SavedSettings {
  Settings settings;             // as stored, stamps included
  bool cli_path_changed = false; // the caller then starts a new lookup
};

// The file-and-state part of `save_settings`: stamps `lastRun` against the
// current value, writes settings.json, swaps the value in and emits it.
// `given` holds its roots already normalised. A failed write answers the
// operating system's text alone and changes nothing.
Result<SavedSettings, std::string> save_settings(Shell& shell, AppState& state, Settings given,
                                                 std::int64_t now);

// A finished rule run: sets `lastRun` of the first rule with `rule_id` (if
// it still exists) on the current value, writes the file (a failure is
// ignored), swaps the value in and emits it.
void stamp_rule_run(Shell& shell, AppState& state, const std::string& rule_id, std::int64_t now);

}  // namespace sorvane::app::state
