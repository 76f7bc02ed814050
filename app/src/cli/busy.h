#pragma once
// The busy slot: only one scan, cleanup ("reclaim", "rule") or undo at a
// time. A second one is refused at once, never queued. Every change is
// announced with "sorv://busy"; a take announces while it still holds the
// slot's lock, so two takes never announce out of order (an emit only
// queues, it never waits for the GUI thread).
//
// The slot also says when the application may end. Closing main with no
// tray to bring it back is not a request to stop a job: the application
// ends once the job is over and recorded. "Quit sorvane" and `quit` end it
// at once, except during an undo, which is short and must never be cut
// between moving an entry back and removing its Trash description; an
// ending signal waits for an undo too (threads/ending_signals.h). When the
// application ends, the slot stays taken, so no job starts in the moments
// before the end.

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
// Empties the slot, whatever it held, and emits {"busy":null}; or, when the
// application is to end once idle and nothing is finishing, keeps the slot
// as "quitting" and asks the shell to exit with 0.
void release_busy(Shell& shell, state::AppState& state);

// How the user asked the application to end.
enum class Ending {
  close,  // main closed where no tray shows our icon: wait for any job
  quit,   // "Quit sorvane", `quit`: wait only for an undo
};

// Ends the application (Shell::exit(0), the slot kept as "quitting") when
// nothing it must wait for runs, and returns true. Otherwise it ends once
// the job is over, and this returns false.
bool end_application(Shell& shell, state::AppState& state, Ending how);

// A second launch brought the window back: an end still waiting for a job
// is called off.
void keep_running(state::AppState& state);

// Work that follows a job's slot and belongs to it (a rule's `lastRun`
// stamp after its cleanup): the application does not end while it runs.
class FinishingJob {
 public:
  FinishingJob(Shell& shell, state::AppState& state);
  FinishingJob(const FinishingJob&) = delete;
  FinishingJob& operator=(const FinishingJob&) = delete;
  ~FinishingJob();

 private:
  Shell& shell_;
  state::AppState& state_;
};

}  // namespace sorvane::app::cli
