#pragma once
// The process groups of the children that run right now, kept where a signal
// handler can reach them: an interrupt must end every tool and git command
// with everything they started, not only this process. Each child started
// in a group of its own is entered before it can run unwatched and leaves
// just before it is reaped, so a group id read from here has not been reused.
//
// The table is a fixed array of atomics: entering and leaving take no lock,
// and kill_all() is async-signal-safe.

#include <signal.h>
#include <sys/types.h>

namespace sorvane::process::live_groups {

// A place in the table held across one start.
class Entry {
 public:
  // Takes a free place, with every signal blocked on this thread until
  // publish() or the destructor: a handler that ran here, between the start
  // and publish(), would wait for this very thread. Not admitted() once
  // kill_all() has run: the process is ending and starts nothing more.
  Entry();
  ~Entry();  // drops a place that was never published; restores the mask
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  bool admitted() const { return !closing_; }
  // The started child, leader of its group. Returns the place to give to
  // leave(); -1 when the table was full (the child is then not tracked).
  int publish(pid_t group);

 private:
  int slot_ = -1;
  bool closing_ = false;
  bool published_ = false;
  bool masked_ = false;
  sigset_t old_mask_;
};

// Frees the place before the child is reaped. Waits for a kill_all() that
// is signalling this very group on another thread to finish first.
void leave(int slot);

// SIGKILL to every group in the table; from then on nothing new is
// admitted. Async-signal-safe; meant for a handler that ends the process.
void kill_all() noexcept;

}  // namespace sorvane::process::live_groups
