#pragma once
// The desktop application's start-up: the context built on a thread with an
// 8 MiB stack, the crash-log path, the panic hook, the shell with the
// setup step and the window, tray and command handlers, then the GUI event
// loop until the application exits.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app.h"
#include "context/app_context.h"
#include "shell.h"

namespace sorvane::app::startup {

struct RunParts {
  // Builds the context; no value when building failed, `thread_error` set
  // when its thread could not even start.
  std::function<std::optional<context::AppContext>(std::string* thread_error)> build_context;
  // The shell for the context (the GTK one in the program, a fake in tests).
  std::function<std::unique_ptr<Shell>(context::AppContext)> make_shell;
  threads::SpawnFn spawn = threads::spawn_detached;
};

// The exit status: 0 after "Quit sorvane" or `quit`, 0 in a second launch
// that handed itself to the running instance, 101 when the context could
// not be built. A failed setup ends the process with 101 from inside.
int run(const RunParts& parts);

}  // namespace sorvane::app::startup
