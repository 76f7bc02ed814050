#include "background/failure.h"

#include <string>

#include "crash_log.h"

namespace sorvane::app::background {

void log_loop_failure(std::string_view thread, std::string_view where, std::exception_ptr failure) {
  std::string message = "(no message)";
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  // No backtrace: the stack that threw is gone by the time the loop catches.
  append_crash_log(panic_entry(crash_prefix_now(), thread, where, message, "(backtrace unavailable)"));
}

}  // namespace sorvane::app::background
