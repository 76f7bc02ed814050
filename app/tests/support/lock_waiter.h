#pragma once
// Two processes racing on a file's lock, made deterministic without sleeps:
// the process that holds a flock goes on only once the kernel lists another
// process waiting for the lock of that file (/proc/locks), or once the other
// side says over a pipe that it finished without ever waiting. A writer that
// should wait and does not is then caught every time, not by luck.

#include <sys/types.h>

#include <string>

namespace sorvane::app::testing {

// Returns true once a process waits for a flock on the file `ino`, false as
// soon as `done_fd` is readable (or after a minute, so a fault cannot hang
// the test).
bool wait_for_lock_waiter(ino_t ino, int done_fd);

// Another process in the middle of an append: a child that opened `path` and
// took its lock as an append does, and writes `line` to it only once this
// process waits for that lock (or has said, by finish(), that it is done
// without waiting); then it exits, which lets the lock go.
class AppenderHoldingTheLock {
 public:
  AppenderHoldingTheLock(const std::string& path, const std::string& line);
  ~AppenderHoldingTheLock();
  AppenderHoldingTheLock(const AppenderHoldingTheLock&) = delete;
  AppenderHoldingTheLock& operator=(const AppenderHoldingTheLock&) = delete;

  // False when the child could not be started or could not take the lock.
  bool holds() const { return pid_ > 0; }
  // Says this process is done and reaps the child: its exit status, 0 when
  // it wrote its line.
  int finish();

 private:
  pid_t pid_ = -1;
  int done_[2] = {-1, -1};
};

}  // namespace sorvane::app::testing
