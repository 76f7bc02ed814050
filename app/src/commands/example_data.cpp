/*
 * Switches the mode in an order that puts the disk first, so the flag and the event change only
 * after the marker has been saved or removed.
 */
#include "commands/example_data.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/os_error.h"
#include "base/paths.h"
#include "state/files.h"

namespace sorvane::app::commands {

Result<bool, std::string> set_example_data(Shell& shell, state::AppState& state, bool on) {
  const char* env = std::getenv("SORVANE_EXAMPLE_DATA");
  // With the variable at "1", a call with `on` false still writes the marker and returns true.
  const bool mode = on || (env && std::strcmp(env, "1") == 0);
  const std::string marker = join_path(state.data_dir, "example-data");
  std::optional<OsError> error;
  if (mode) {
    error = state::write_in_place(marker, "1");
  } else if (unlink(marker.c_str()) != 0 && errno != ENOENT) {
    error = OsError::last();
  }
  if (error) return fail("could not save the example data choice: " + error->text());
  state.example_data.store(mode);
  shell.emit("sorv://example-data", mode ? "true" : "false");
  return mode;
}

}  // namespace sorvane::app::commands
