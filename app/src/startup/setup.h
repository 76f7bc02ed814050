#pragma once
// The setup step, run once on the GUI thread when the event loop starts and
// the two windows exist: the data folder, the settings (roots normalised),
// example-data mode, the one AppState, then the command-line lookup thread,
// the tray and the scheduler and disk-monitor threads, in that order. The
// state is complete before any thread that uses it starts. The data folder
// is made private first, its files included (earlier versions left them
// readable to all).

#include <optional>
#include <string>

#include "app.h"

namespace sorvane::app::startup {

// The error when no data folder can be found; setup then did nothing. A
// tray that cannot be built is a crash-log note and setup goes on. A thread
// that cannot be started is fatal.
std::optional<std::string> app_setup(App& app);

// Before anything else of a start touches a file: the message (a line for
// stderr) that refuses to run on a data folder of another user
// (foreign_data_folder), naming that user; nothing when the start may go on.
std::optional<std::string> start_refusal();

// The error text of a missing data folder.
inline constexpr const char* kNoDataFolder =
    "no data folder: set HOME or an absolute XDG_DATA_HOME";

}  // namespace sorvane::app::startup
