#pragma once
// The `save_settings` command: the page's whole settings, roots normalised
// against the home folder, `lastRun` stamped, written, swapped in and
// announced; a changed `cliPath` starts a new lookup of the program.

#include <string>

#include <nlohmann/json.hpp>

#include "app.h"
#include "base/result.h"

namespace sorvane::app::commands {

// The settings as stored, compact; an argument error naming `settings`, or
// the operating system's text alone when settings.json cannot be written.
Result<std::string, std::string> save_settings(App& app, const nlohmann::json& args);

}  // namespace sorvane::app::commands
