#include "term/output.h"

#include <unistd.h>

#include "base/write_all.h"

namespace sorvane::cli::term {

std::mutex& stderr_lock() {
  static std::mutex m;
  return m;
}

std::mutex& stdout_lock() {
  static std::mutex m;
  return m;
}

void to_stderr(std::string_view text) {
  std::lock_guard<std::mutex> lock(stderr_lock());
  (void)write_all(2, text);
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace sorvane::cli::term
