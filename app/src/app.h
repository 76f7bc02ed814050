#pragma once
// The application handle that start-up and the commands share: the shell,
// the one application state (made by setup, then kept for the life of the
// process) and the way plain threads are started.

#include <memory>

#include "shell.h"
#include "state/app_state.h"
#include "threads/spawn.h"

namespace sorvane::app {

struct App {
  explicit App(Shell& s) : shell(s) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Shell& shell;
  std::unique_ptr<state::AppState> state;            // set by setup, never replaced
  threads::SpawnFn spawn = threads::spawn_detached;  // tests record threads instead of starting them
};

}  // namespace sorvane::app
