/*
 * Describes the tray icon with its menu and carries out the row that was chosen. The two halves
 * meet only in the row ids: an id in the menu that the handler does not compare against gives a
 * row that does nothing.
 */
#include "startup/tray_menu.h"

#include <mutex>

#include "background/feedback_mail.h"
#include "cli/scan_flow.h"
#include "context/app_context.h"
#include "threads/panic.h"
#include "windows/navigate.h"
#include "windows/popover.h"
#include "windows/window_events.h"

namespace sorvane::app::startup {

TraySpec tray_spec() {
  TraySpec spec;
  spec.id = "main";
  auto icon = context::draw_window_icon();
  spec.icon_width = icon.width;
  spec.icon_height = icon.height;
  spec.icon_rgba = std::move(icon.rgba);
  spec.menu = {
      {"status", "Disk status…"},
      {"open", "Open sorvane"},
      {"scan", "Scan now"},
      TrayMenuItem::separator(),
      {"feedback", "Send Feedback…"},
      TrayMenuItem::separator(),
      {"quit", "Quit sorvane"},
  };
  return spec;
}

void handle_tray_menu_event(App& app, const std::string& item_id) {
  if (item_id == "open") {
    windows::show_main_and_navigate(app.shell, std::nullopt);
  } else if (item_id == "scan") {
    // The scan gets a thread of its own so the GUI thread is not held up. It captures the shell
    // and the state by reference, so both must outlive it.
    Shell& shell = app.shell;
    state::AppState& state = *app.state;
    if (!app.spawn([&shell, &state] { cli::start_scan(shell, state); }, ""))
      threads::fatal_panic("failed to spawn thread");
  } else if (item_id == "status") {
    windows::toggle_popover(app.shell);
  } else if (item_id == "feedback") {
    background::open_feedback_mail(app.shell, *app.state);
  } else if (item_id == "quit") {
    windows::quit_application(app.shell, app.state.get());
  }
}

}  // namespace sorvane::app::startup
