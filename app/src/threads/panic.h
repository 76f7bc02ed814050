#pragma once
// Panics of the desktop application: an exception that reaches the edge of
// a thread or task, or a call of std::terminate. Each one becomes a panic
// entry in the crash log ("[prefix] panic on thread '{name}' at
// {file}:{line}:{column}: {message}" and a backtrace) and the usual report
// on stderr.
//
// Thread names come from our own record, not from the kernel: a Linux
// thread inherits the process's name, so a thread we never named would
// otherwise pass for "sorvane-app". Unnamed threads are "unnamed", the
// process's first thread "main".

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "threads/source_location.h"

namespace sorvane::app::threads {

// Names the calling thread, in our record and (cut to 15 bytes) for the kernel.
void name_this_thread(const std::string& name);
// The calling thread's recorded name, "main" on the main thread, else "unnamed".
std::string this_thread_name();
// The same for a signal handler: no allocation, no lock. Valid until the
// thread is named again.
const char* this_thread_name_for_signal() noexcept;

// The calling thread's backtrace, one frame a line.
std::string capture_backtrace();

// A failure raised on purpose: it keeps where it was raised and the stack
// at that moment, which the thread's edge no longer has when it catches.
class Panic : public std::runtime_error {
 public:
  Panic(const std::string& message, std::string location, std::string backtrace)
      : std::runtime_error(message), location_(std::move(location)), backtrace_(std::move(backtrace)) {}
  const std::string& location() const { return location_; }
  const std::string& backtrace() const { return backtrace_; }

 private:
  std::string location_;
  std::string backtrace_;
};

// "file:line:column".
std::string format_location(const SourceLocation& at);

[[noreturn]] void panic(const std::string& message,
                        const SourceLocation& at = SourceLocation::current());

// The panic's message: what() of a std::exception, else "(no message)".
std::string panic_message(std::exception_ptr failure);

// Writes the panic entry of the calling thread to the crash log, then the
// standard report on stderr ("thread '{name}' panicked at {location}:\n{message}"),
// the message shown as a reported error is (shown_report).
void crash_hook(std::string_view location, std::string_view message, std::string_view backtrace);

// crash_hook for an exception caught at a thread's or task's edge `at`: a
// Panic reports its own location and stack. Returns the message.
std::string report_failure(std::exception_ptr failure,
                           const SourceLocation& at = SourceLocation::current());

// Runs `body`; an exception escaping it is reported as a panic of the calling
// thread and its message returned.
std::optional<std::string> run_guarded(const std::function<void()>& body,
                                       const SourceLocation& at = SourceLocation::current());

// std::terminate reports the panic (the active exception's message, if
// any) before the process aborts; the abort's own signal then adds no
// second entry.
void install_terminate_hook();

// A panic the process does not survive: reported, then exit status 101.
[[noreturn]] void fatal_panic(const std::string& message,
                              const SourceLocation& at = SourceLocation::current());

}  // namespace sorvane::app::threads
