#pragma once
// The tray icon built at setup (id "main", the application's picture, no
// title or tooltip until the first refresh) and what each of its seven menu
// rows does.

#include <string>

#include "app.h"
#include "shell.h"

namespace sorvane::app::startup {

// Disk status…, Open sorvane, Scan now, a separator, Send Feedback…, a
// separator, Quit sorvane.
TraySpec tray_spec();

// A chosen row by id: "open" brings the main window forward, "scan" starts
// the tray scan on a thread of its own, "status" toggles the popover,
// "feedback" opens the feedback mail, "quit" ends the application with
// status 0 (after an undo that runs, windows::quit_application); any other
// id does nothing. GUI thread.
void handle_tray_menu_event(App& app, const std::string& item_id);

}  // namespace sorvane::app::startup
