#pragma once
// Fatal signals of the desktop application: SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP and SIGSYS write a panic entry to the crash log
// ("[prefix] panic on thread '{name}' at {code address}: fatal signal
// {NAME} ..." and the backtrace) and the usual two-line report to stderr;
// then the signal's default action ends the process as it would have
// without us (the same status, a core dump where the system keeps one).
//
// The handler only makes system calls on what was prepared before: the
// log's paths, the thread's name, a backtrace library already loaded. It
// runs on an alternate stack where one is set up, so a thread that
// overflowed its own stack still reports.

namespace sorvane::app::threads {

// Installs the handler for these signals. Call after the crash log's
// path is set; it also gives the calling thread an alternate stack.
void install_fatal_signal_hook();

// An alternate signal stack for the calling thread while it lives.
class AlternateSignalStack {
 public:
  AlternateSignalStack();
  ~AlternateSignalStack();
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

 private:
  char* stack_ = nullptr;
};

}  // namespace sorvane::app::threads
