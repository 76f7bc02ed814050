#pragma once
// Whole writes to the standard streams. Lines on stderr are written under
// one process-wide lock so progress events, warnings and the spinner never
// interleave mid-line.

#include <mutex>
#include <string_view>

namespace sorvane::cli::term {

std::mutex& stderr_lock();
std::mutex& stdout_lock();

// Writes everything, retrying on EINTR and short writes; 0 or the errno.
// Async-signal-safe: the terminal restores the cursor with it from a handler.
int write_all(int fd, std::string_view data) noexcept;

// Under the stderr lock; errors are ignored (a closed stderr stops nothing).
void to_stderr(std::string_view text);

bool is_terminal(int fd);

}  // namespace sorvane::cli::term
