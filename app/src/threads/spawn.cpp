#include "threads/spawn.h"

#include <system_error>
#include <thread>

#include "threads/fatal_signal.h"
#include "threads/panic.h"

namespace sorvane::app::threads {

bool spawn_detached(std::function<void()> body, const std::string& name) {
  try {
    std::thread([body = std::move(body), name] {
      // A fatal signal on this thread is reported even after a stack overflow.
      const AlternateSignalStack signal_stack;
      if (!name.empty()) name_this_thread(name);
      (void)run_guarded(body);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace sorvane::app::threads
