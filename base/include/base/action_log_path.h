#pragma once
// Where the command-line program keeps its action log. Both programs need it:
// the CLI appends there and the desktop application reads the terminal's
// cleanups back from it, so they agree by construction.

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::clean {

// $XDG_STATE_HOME/sorvane/actions.log when XDG_STATE_HOME is absolute, else
// HOME/.local/state/sorvane/actions.log. Touches nothing.
std::string default_log_path(std::string_view home, std::optional<std::string_view> xdg_state_home);

}  // namespace sorvane::clean
