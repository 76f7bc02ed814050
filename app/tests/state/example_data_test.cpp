/*
 * Pins how example data is switched on at start and where the data and home folders lie. Both
 * tests work through the process environment, which they share, so each sets or unsets the
 * variables it reads before it calls the code.
 */
#include "state/example_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "data_folder.h"
#include "fixture.h"

namespace sorvane::app::state {
namespace {

using sorvane::testing::TempDir;

TEST(ExampleDataMode, ByVariableAndMarker) {
  struct Case {
    const char* variable;  // null: unset
    const char* marker;    // null: none, "file" or "dir"
    bool on;
  };
  const Case cases[] = {
      {"1", nullptr, true},      {"true", nullptr, false}, {"0", nullptr, false}, {"", nullptr, false},
      {nullptr, nullptr, false}, {"0", "file", true},      {nullptr, "dir", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " / " + (c.marker ? c.marker : "none"));
    TempDir d;
    // The marker's content is "0" and the variable beside it is "0" too, yet the mode is on: that
    // the entry exists is what counts.
    if (c.marker && std::string(c.marker) == "file") d.write("example-data", "0");
    if (c.marker && std::string(c.marker) == "dir") d.mkdir("example-data");
    if (c.variable) ::setenv("SORVANE_EXAMPLE_DATA", c.variable, 1);
    else ::unsetenv("SORVANE_EXAMPLE_DATA");
    EXPECT_EQ(example_data_at_start(d.path()), c.on);
  }
  ::unsetenv("SORVANE_EXAMPLE_DATA");
}

TEST(DataFolder, ByEnvironment) {
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_DATA_HOME", "rel/data", 1);
  // A relative XDG_DATA_HOME is passed over, as the XDG rules ask, and the path falls back to
  // .local/share under HOME.
  EXPECT_EQ(data_folder(), "/home/u/.local/share/dev.sorvane.app");
  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(data_folder(), "/x/data/dev.sorvane.app");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(home_folder(), "/home/u");
}

}  // namespace
}  // namespace sorvane::app::state
