/*
 * Swaps the popover for the main window, skipping either when it does not exist, and announces a
 * given view as a JSON string even without a main window.
 */
#include "cli/pending_window_steps.h"

#include <nlohmann/json.hpp>

namespace sorvane::app::cli {

void refresh_tray(Shell&, state::AppState&) {}

void show_main_and_navigate(Shell& shell, const std::optional<std::string>& view) {
  if (shell.has_window("popover")) shell.hide_window("popover");
  if (shell.has_window("main")) {
    shell.show_window("main");
    shell.unminimize_window("main");
    shell.focus_window("main");
  }
  if (view) shell.emit("sorv://navigate", nlohmann::json(*view).dump());
}

}  // namespace sorvane::app::cli
