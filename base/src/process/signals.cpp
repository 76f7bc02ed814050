/*
 * Sets what the process does on signals: SIGPIPE is ignored, and the signals in kEndingSignals
 * first kill the live groups and then end the process as they would by default.
 */
#include "base/process/signals.h"

#include <csignal>

#include "base/process/live_groups.h"

namespace sorvane::process {
namespace {

void on_interrupt(int sig) {
  live_groups::kill_all();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // The signal is blocked while its own handler runs; unblocking it lets raise() act at once with
  // the default action.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

}  // namespace

void ignore_sigpipe() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

void end_children_on_interrupt() {
  for (const int sig : kEndingSignals) {
    struct sigaction old {};
    // A signal already ignored, as under nohup, stays ignored.
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = &on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace sorvane::process
