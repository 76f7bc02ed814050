#pragma once
// The busy slot: only one scan, cleanup ("reclaim", "rule") or undo at a
// time. A second one is refused at once, never queued. Every change is
// announced with "sorv://busy"; a take announces while it still holds the
// slot's lock, so two takes never announce out of order (an emit only
// queues, it never waits for the GUI thread).

#include <optional>
#include <string>

#include "base/result.h"
#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::cli {

// Proof of holding the slot; its end frees the slot and announces it.
class BusyGuard {
 public:
  BusyGuard(Shell& shell, state::AppState& state) : shell_(&shell), state_(&state) {}
  BusyGuard(BusyGuard&& o) noexcept : shell_(o.shell_), state_(o.state_) { o.state_ = nullptr; }
  BusyGuard& operator=(BusyGuard&&) = delete;
  BusyGuard(const BusyGuard&) = delete;
  ~BusyGuard();

 private:
  Shell* shell_;
  state::AppState* state_;
};

// The busy text while the slot is taken, without taking it; none when free.
std::optional<std::string> busy_refusal(state::AppState& state);
// The slot under `name`, or "sorvane is busy ({}); try again when it finishes".
Result<BusyGuard, std::string> take_busy(Shell& shell, state::AppState& state, const std::string& name);
// Empties the slot, whatever it held, and emits {"busy":null}.
void release_busy(Shell& shell, state::AppState& state);

}  // namespace sorvane::app::cli
