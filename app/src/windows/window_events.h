#pragma once
// What the windows and the tray icon do on their own: closing the main
// window hides it while the desktop shows our tray icon (the application
// lives on in the tray) and ends the application otherwise, the popover
// hides when it loses the focus, a left click on the tray icon toggles the
// popover, and a second launch brings the main window forward.

#include <string>

#include "shell.h"

namespace sorvane::app::windows {

// True when the shell must not close the window. Closing "main" hides it
// when there is a tray icon and a tray host to show it, and asks the shell
// to exit with 0 (as "Quit sorvane" does) when either is missing.
bool handle_window_event(Shell& shell, const std::string& label, WindowEvent event);

// A left-button click in the released state toggles the popover; every
// other event does nothing. (An app-indicator host reports no clicks on the
// icon itself: there the menu's "Disk status…" does the same.)
void handle_tray_icon_event(Shell& shell, const TrayIconEvent& event);

// The running instance's side of a second launch: the main window comes
// forward, on no particular view.
void on_second_launch(Shell& shell);

}  // namespace sorvane::app::windows
