#pragma once
// Bringing the main window to the front, optionally on one view of the web
// UI, and sending an event to the windows of one label.

#include <optional>
#include <string>

#include "shell.h"

namespace sorvane::app::windows {

// The eight views the pages accept with "sorv://navigate".
bool is_view_name(const std::string& view);

// Hides the popover; shows, unminimises and focuses the main window; then
// sends "sorv://navigate" with `view` to every window. A view the pages do
// not know is never sent: the window still comes forward. Every step runs
// even when an earlier one did nothing. Any thread.
void show_main_and_navigate(Shell& shell, const std::optional<std::string>& view);

// "sorv://..." names and the like: letters, digits, "-", "/", ":" and "_".
bool is_event_name(const std::string& event);

// Sends `event` to the windows labelled `label` only. An invalid event name
// sends nothing and answers "invalid event name `{}`".
ShellError emit_to_window(Shell& shell, const std::string& label, const std::string& event,
                          const std::string& payload_json);

}  // namespace sorvane::app::windows
