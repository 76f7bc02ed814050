#pragma once
// Window and tray steps that the scan flow calls but the start-up and
// windows code owns. Until that code lands these are stand-ins: the tray
// refresh does nothing, and bringing the main window forward does the
// window operations only (hide the popover; show, unminimise and focus the
// main window; announce the view).

#include <optional>
#include <string>

#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::cli {

// STAND-IN: replaced by the real tray refresh (title and tooltip from the
// home volume and the last scan).
void refresh_tray(Shell& shell, state::AppState& state);

void show_main_and_navigate(Shell& shell, const std::optional<std::string>& view);

}  // namespace sorvane::app::cli
