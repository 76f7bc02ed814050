#pragma once
// The command interface of the web UI: the 25 command names, each read
// whole and exactly, with its arguments, its reply and where it runs.
// Quick commands answer inside the handler on the GUI thread; `bootstrap`,
// `list_actions`, `undo`, `scan`, `reclaim`, `run_rule`, `inspect`,
// `locate_cli` and `measure_connection` each run on a thread of their own
// and answer when done, so a long scan or a slow read of a history file
// never holds up an `inspect`, a busy refusal or any quick command.

#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "shell.h"

namespace sorvane::app::commands {

// Answers the call, now or later; false (and no answer) when the name is not
// one of the application's commands.
bool invoke_handler(App& app, CommandCall call, ReplyFn reply);

// The shell's answer to a name the handler does not know.
std::string unknown_command(const std::string& name);

// Every command name, in table order.
std::vector<std::string_view> command_names();

}  // namespace sorvane::app::commands
