#pragma once
// The tray popover: toggled from the tray, shown in the top-right corner of
// the monitor that holds it, hidden when it loses the focus.

#include "shell.h"

namespace sorvane::app::windows {

// Moves the popover so its outer frame touches the top-right corner of its
// monitor. Fails when there is no monitor or no window.
ShellError place_popover(Shell& shell);

// Visible: hide. Hidden (or unknown): place (one retry), show, focus, then
// "sorv://popover-shown" to the popover only. No popover: nothing.
void toggle_popover(Shell& shell);

}  // namespace sorvane::app::windows
