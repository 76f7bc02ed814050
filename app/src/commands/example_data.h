#pragma once
// Switching example-data mode from the page: the marker `example-data` in
// the data folder (written "1" or removed), the state's flag and the event
// "sorv://example-data". While SORVANE_EXAMPLE_DATA is "1" the mode stays on.

#include "base/result.h"
#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::commands {

// The mode now in force, or "could not save the example data choice: {os error}"
// (then the flag keeps its value and nothing is sent).
Result<bool, std::string> set_example_data(Shell& shell, state::AppState& state, bool on);

}  // namespace sorvane::app::commands
