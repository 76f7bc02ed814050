#pragma once
// Test steps that must run in a process of their own: a write that may
// block for good (a FIFO whose other end never opens), or a mount that needs
// a private mount namespace (a small tmpfs that fills up). The child reports
// in text through a pipe and exits with a status; a child still running at
// the limit is killed, so a regression fails the test instead of hanging it.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace sorvane::testing {

using Say = std::function<void(std::string_view)>;

struct ChildOutcome {
  int status = -1;    // the child's exit status; -1 when it was killed or died by a signal
  bool hung = false;  // still running at the limit, then killed
  std::string said;
};

// Forks, runs `body` in the child and exits with its result (use 77 for
// "cannot run here", as the test runner's skip code).
ChildOutcome run_in_child(const std::function<int(const Say& say)>& body, int limit_secs = 120);

// The wait status of a child forked by the test itself; one still alive
// after `limit_secs` is killed and counts as stuck (-1), so a child that
// loops fails the test instead of hanging it.
int wait_or_kill(pid_t pid, int limit_secs = 60);

// In a child: detaches into a mount namespace of its own and mounts a tmpfs
// of `size` (as mount(8) takes it, "128k") at `folder`. False, with errno
// set, where that is not permitted.
bool mount_private_tmpfs(const std::string& folder, const char* size);

}  // namespace sorvane::testing
