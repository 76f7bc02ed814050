#pragma once
// What a background loop does with an exception that escaped one tick or
// cycle: the loop goes on, and the failure is written to the crash log as a
// panic entry of the loop's thread, the way an uncaught one would be.

#include <exception>
#include <string_view>

namespace sorvane::app::background {

// The exception's text ("(no message)" when it carries none) as a panic
// entry of `thread`, raised in `where`.
void log_loop_failure(std::string_view thread, std::string_view where, std::exception_ptr failure);

}  // namespace sorvane::app::background
