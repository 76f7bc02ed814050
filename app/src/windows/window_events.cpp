#include "windows/window_events.h"

#include "windows/navigate.h"
#include "windows/popover.h"

namespace sorvane::app::windows {

bool handle_window_event(Shell& shell, const std::string& label, WindowEvent event) {
  if (label == "main" && event == WindowEvent::close_requested) {
    // Hidden while no tray shows our icon, main could be neither brought
    // back nor quit: then closing it is "Quit sorvane".
    if (shell.has_tray() && shell.has_tray_host()) {
      shell.hide_window("main");
    } else {
      shell.exit(0);
    }
    return true;
  }
  if (label == "popover" && event == WindowEvent::focus_lost) shell.hide_window("popover");
  return false;
}

void handle_tray_icon_event(Shell& shell, const TrayIconEvent& event) {
  if (event.kind == TrayIconEvent::Kind::click && event.button == TrayIconEvent::Button::left &&
      event.state == TrayIconEvent::State::up)
    toggle_popover(shell);
}

void on_second_launch(Shell& shell) { show_main_and_navigate(shell, std::nullopt); }

}  // namespace sorvane::app::windows
