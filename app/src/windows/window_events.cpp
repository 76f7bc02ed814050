/*
 * Decides between hiding windows and ending the application. Close requests and quitting both go
 * through cli::end_application() once there is a state, and a false result makes them hide windows
 * instead; without a state they exit directly. The popover and tray icon handlers need no state.
 */
#include "windows/window_events.h"

#include "cli/busy.h"
#include "windows/navigate.h"
#include "windows/popover.h"

namespace sorvane::app::windows {

bool handle_window_event(Shell& shell, state::AppState* state, const std::string& label, WindowEvent event) {
  if (label == "main" && event == WindowEvent::close_requested) {
    if (shell.has_tray() && shell.has_tray_host()) {
      shell.hide_window("main");
    } else if (!state) {
      shell.exit(0);
    } else if (!cli::end_application(shell, *state, cli::Ending::close)) {
      shell.hide_window("main");
    }
    return true;
  }
  if (label == "popover" && event == WindowEvent::focus_lost) shell.hide_window("popover");
  return false;
}

void quit_application(Shell& shell, state::AppState* state) {
  if (!state) {
    shell.exit(0);
  } else if (!cli::end_application(shell, *state, cli::Ending::quit)) {
    shell.hide_window("popover");
    shell.hide_window("main");
  }
}

void handle_tray_icon_event(Shell& shell, const TrayIconEvent& event) {
  if (event.kind == TrayIconEvent::Kind::click && event.button == TrayIconEvent::Button::left &&
      event.state == TrayIconEvent::State::up)
    toggle_popover(shell);
}

void on_second_launch(Shell& shell, state::AppState* state) {
  // The pending end is called off before the window is shown, so that it cannot take effect while
  // the window is coming forward.
  if (state) cli::keep_running(*state);
  show_main_and_navigate(shell, std::nullopt);
}

}  // namespace sorvane::app::windows
