/*
 * Writes whole buffers to file descriptors and owns the process-wide locks that keep output from
 * different threads apart.
 */
#include "term/output.h"

#include <cerrno>
#include <unistd.h>

namespace sorvane::cli::term {

std::mutex& stderr_lock() {
  static std::mutex m;
  return m;
}

std::mutex& stdout_lock() {
  static std::mutex m;
  return m;
}

int write_all(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void to_stderr(std::string_view text) {
  // The mutex is not recursive, so a caller already holding stderr_lock must use write_all
  // instead.
  std::lock_guard<std::mutex> lock(stderr_lock());
  (void)write_all(2, text);
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace sorvane::cli::term
