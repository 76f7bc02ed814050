/*
 * Turns the page's settings JSON into stored settings and answers with what was stored, so the
 * page sees the normalised roots. Nothing is written until the whole argument has been read.
 */
#include "commands/save_settings.h"

#include "background/clock.h"
#include "cli/locator.h"
#include "cli/scan_flow.h"
#include "commands/args.h"
#include "state/settings.h"
#include "state/settings_store.h"
#include "threads/panic.h"

namespace sorvane::app::commands {

Result<std::string, std::string> save_settings(App& app, const nlohmann::json& args) {
  const std::string command = "save_settings";
  auto value = required_arg(args, command, "settings");
  if (!value) return fail(value.error());
  auto given = state::read_settings_arg(**value);
  if (!given) return fail(invalid_args("settings", command, given.error()));
  state::AppState& state = *app.state;
  given->roots = cli::normalize_roots(state.home, given->roots);
  auto saved = state::save_settings(app.shell, state, std::move(*given), background::wall_secs());
  if (!saved) return fail(saved.error());
  if (saved->cli_path_changed) {
    Shell& shell = app.shell;
    // Taken before the thread starts, so tickets follow the order of the saves, whichever thread
    // runs first.
    const std::uint64_t ticket = cli::begin_cli_lookup(state);
    auto cli_path = saved->settings.cli_path;
    // The shell and state must outlive the thread; the path is copied because `saved` ends with
    // this call.
    if (!app.spawn([&shell, &state, cli_path, ticket] { cli::cli_lookup_thread(shell, state, cli_path, ticket); }, ""))
      threads::fatal_panic("failed to spawn thread");
  }
  return state::settings_compact(saved->settings);
}

}  // namespace sorvane::app::commands
