#pragma once
// The application handle that start-up, the windows code and the commands
// share: the shell, the one application state (made by setup, then kept for
// the life of the process) and the way plain threads are started.

#include <functional>
#include <memory>
#include <string>

#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::startup {

// Starts `body` on a detached thread of its own (default stack), named
// `name` when it is not empty; an exception escaping `body` is a panic of
// that thread. False when the thread cannot be started.
bool spawn_detached(std::function<void()> body, const std::string& name = "");

using SpawnFn = std::function<bool(std::function<void()> body, const std::string& name)>;

struct App {
  explicit App(Shell& s) : shell(s) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Shell& shell;
  std::unique_ptr<state::AppState> state;  // set by setup, never replaced
  SpawnFn spawn = spawn_detached;          // tests record threads instead of starting them
};

}  // namespace sorvane::app::startup
