/*
 * Places the log at sorvane/actions.log under the folder absolute_folder accepts from
 * xdg_state_home, else under .local/state in home.
 */
#include "base/action_log_path.h"

#include "base/env_folder.h"
#include "base/paths.h"

namespace sorvane::clean {

std::string default_log_path(std::string_view home, std::optional<std::string_view> xdg_state_home) {
  const std::string state = absolute_folder(xdg_state_home).value_or(join_path(home, ".local/state"));
  return join_path(join_path(state, "sorvane"), "actions.log");
}

}  // namespace sorvane::clean
