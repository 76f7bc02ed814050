#pragma once
// What the windows and the tray icon do on their own: closing the main
// window hides it while the desktop shows our tray icon (the application
// lives on in the tray) and ends the application otherwise, once no job
// runs; the popover hides when it loses the focus, a left click on the tray
// icon toggles the popover, and a second launch brings the main window
// forward.

#include <string>

#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::windows {

// True when the shell must not close the window. Closing "main" hides it
// when there is a tray icon and a tray host to show it. When either is
// missing, hidden main could be neither brought back nor quit, so closing
// it ends the application with 0, as "Quit sorvane" does; but a user
// closing a window has not asked to stop a job: while a scan, cleanup or
// undo runs, main hides and the application ends when the job is over.
// `state` is null before setup made it (nothing runs then).
bool handle_window_event(Shell& shell, state::AppState* state, const std::string& label, WindowEvent event);

// "Quit sorvane" and `quit`: the application ends with 0 at once, cutting
// a scan or cleanup as before (its `sorvane` child stops after its current
// item); during an undo, which is short and must not be cut between an
// entry's move and the removal of its Trash description, the windows hide
// and the application ends when the undo is over.
void quit_application(Shell& shell, state::AppState* state);

// A left-button click in the released state toggles the popover; every
// other event does nothing. (An app-indicator host reports no clicks on the
// icon itself: there the menu's "Disk status…" does the same.)
void handle_tray_icon_event(Shell& shell, const TrayIconEvent& event);

// The running instance's side of a second launch: the main window comes
// forward, on no particular view. The user brought it back, so an end
// waiting for a job (main closed during it) is called off.
void on_second_launch(Shell& shell, state::AppState* state);

}  // namespace sorvane::app::windows
