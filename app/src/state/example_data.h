#pragma once
// Whether example-data mode is on at start: the variable
// SORVANE_EXAMPLE_DATA holding exactly "1", else anything named
// `example-data` in the data folder (its content is not read).

#include <string>

namespace sorvane::app::state {

bool example_data_at_start(const std::string& data_dir);

}  // namespace sorvane::app::state
