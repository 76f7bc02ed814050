/*
 * Prepares the data folder, loads the settings into the application state, and then starts the
 * background threads and the tray. The order matters: the thread bodies hold references to the
 * state, so it must exist before the first of them is spawned. A missing data folder is returned
 * as an error text, a thread that cannot start ends the process, and a failed tray is only logged.
 * start_refusal is a check of its own that needs no state and only returns the text to show.
 */
#include "startup/setup.h"

#include <unistd.h>

#include <fmt/format.h>

#include "background/scheduler.h"
#include "background/surge.h"
#include "cli/locator.h"
#include "cli/scan_flow.h"
#include "base/printable.h"
#include "crash_log.h"
#include "data_folder.h"
#include "reclaim/run_cleanup.h"
#include "startup/tray_menu.h"
#include "state/example_data.h"
#include "state/settings.h"
#include "threads/panic.h"

namespace sorvane::app::startup {

namespace {

void spawn_or_die(App& app, std::function<void()> body, const std::string& name = "") {
  if (!app.spawn(std::move(body), name)) threads::fatal_panic("failed to spawn thread");
}

// The application can run without a tray icon, so an error here does not stop the setup.
void build_tray(App& app) {
  if (auto error = app.shell.create_tray(tray_spec())) {
    log_error_report("no menu bar icon: " + *error);
  }
}

// "name (uid N)", or "uid N" for a user the password database does not know.
std::string user_named(uid_t uid) {
  if (const auto entry = password_entry(uid); entry && !entry->name.empty())
    return fmt::format("{} (uid {})", printable(entry->name), uid);
  return fmt::format("uid {}", uid);
}

}  // namespace

std::optional<std::string> start_refusal() {
  const auto data_dir = data_folder();
  if (!data_dir) return std::nullopt;  // setup reports it
  const auto foreign = foreign_data_folder(*data_dir);
  if (!foreign) return std::nullopt;
  // The foreign folder may be one above the data folder, when the data folder itself is still to
  // be made; the text then names both.
  const std::string where =
      foreign->folder == *data_dir
          ? fmt::format("the data folder {}", printable(*data_dir))
          : fmt::format("{}, where the data folder {} would be made,", printable(foreign->folder), printable(*data_dir));
  return fmt::format(
      "sorvane: {} belongs to {}, not to {} who started sorvane-app; it writes nothing into another user's "
      "folder, so it does not start. Start it as that user (without sudo), or point HOME or XDG_DATA_HOME "
      "elsewhere.\n",
      where, user_named(foreign->owner), user_named(::geteuid()));
}

std::optional<std::string> app_setup(App& app) {
  auto data_dir = data_folder();
  if (!data_dir) return std::string(kNoDataFolder);
  (void)create_folders(*data_dir);
  make_data_folder_private(*data_dir);
  const std::string home = home_folder().value_or("/");

  state::Settings settings = state::load_settings(*data_dir);
  // Done before the settings move into the state, so whatever reads the state's roots finds them
  // already normalized.
  settings.roots = cli::normalize_roots(home, settings.roots);
  const bool example = state::example_data_at_start(*data_dir);
  // Copied out first because `settings` is moved from on the next line, and the lookup thread
  // needs the path after that.
  std::optional<std::string> cli_path = settings.cli_path;
  app.state = std::make_unique<state::AppState>(*data_dir, home, std::move(settings), example);

  Shell& shell = app.shell;
  state::AppState& state = *app.state;
  // Called here and not inside the thread, so the lookup is already begun in the state however
  // late the thread gets to run.
  const std::uint64_t ticket = cli::begin_cli_lookup(state);
  // The path and the ticket are captured by value, since this function may return while the thread
  // still runs; the shell and the state last as long as the process.
  spawn_or_die(app, [&shell, &state, cli_path, ticket] { cli::cli_lookup_thread(shell, state, cli_path, ticket); });
  build_tray(app);
  // The loops go on after a failure, which names their thread in the crash log.
  spawn_or_die(
      app,
      [&shell, &state] {
        background::scheduler_loop(background::scheduler_ports(shell, state, reclaim::cleanup_runner(shell, state)));
      },
      "sorvane-scheduler");
  spawn_or_die(
      app, [&shell, &state] { background::disk_monitor_loop(background::fast_fill_ports(shell, state)); },
      "sorvane-disk-monitor");
  return std::nullopt;
}

}  // namespace sorvane::app::startup
