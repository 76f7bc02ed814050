/*
 * Changes the settings in the file and in memory as one step, then emits them to the shell. Both
 * writers hold `settings_writer_mu` from snapshot to event, so neither overwrites the other's
 * change and events leave in the order of the writes. `settings_mu` is taken inside it, just for a
 * copy, so readers do not wait for the disk.
 */
#include "state/settings_store.h"

#include <algorithm>

namespace sorvane::app::state {
namespace {

void swap_in(AppState& state, const Settings& s) {
  std::lock_guard lock(state.settings_mu);
  state.settings = s;
}

}  // namespace

Settings settings_snapshot(AppState& state) {
  std::lock_guard lock(state.settings_mu);
  return state.settings;
}

void emit_settings(Shell& shell, const Settings& s) { shell.emit("sorv://settings", settings_compact(s)); }

Result<SavedSettings, std::string> save_settings(Shell& shell, AppState& state, Settings given,
                                                 std::int64_t now) {
  std::lock_guard writer(state.settings_writer_mu);
  const Settings old = settings_snapshot(state);
  stamp_rules_on_save(given, old, now);
  // The file comes first: when it fails, memory keeps the old settings and no event goes out.
  if (auto e = write_settings(state.data_dir, given)) return fail(e->text());
  swap_in(state, given);
  emit_settings(shell, given);
  // Compared before `given` is moved from.
  const bool cli_path_changed = old.cli_path != given.cli_path;
  return SavedSettings{std::move(given), cli_path_changed};
}

void stamp_rule_run(Shell& shell, AppState& state, const std::string& rule_id, std::int64_t now) {
  std::lock_guard writer(state.settings_writer_mu);
  Settings s = settings_snapshot(state);
  const auto rule = std::find_if(s.rules.begin(), s.rules.end(), [&](const Rule& r) { return r.id == rule_id; });
  if (rule != s.rules.end()) rule->last_run = now;
  (void)write_settings(state.data_dir, s);
  // Reached even after a failed write, so the stamp still counts in memory.
  swap_in(state, s);
  emit_settings(shell, s);
}

}  // namespace sorvane::app::state
