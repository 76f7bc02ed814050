#pragma once
// The one dim line after a terminal report that points to the desktop app.

#include <string>

#include "options.h"
#include "term/ui.h"

namespace sorvane::cli::term {

inline constexpr const char* kAppUrl = SORVANE_APP_URL;

// stdout is a terminal, no --json, progress not json, and SORVANE_NO_HINTS
// unset, empty or exactly "0".
bool hint_enabled_now(bool json, ProgressMode progress);
bool hint_enabled(bool stdout_terminal, bool json, ProgressMode progress, const char* no_hints);

// "\n  <dim tip>\n": after the report's own final newline it stands after one
// empty line.
std::string hint_line(const Painter& painter);

}  // namespace sorvane::cli::term
