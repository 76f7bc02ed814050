#include "threads/ending_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace sorvane::app::threads {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

char g_file[PATH_MAX];
char g_folder[PATH_MAX];
std::atomic<bool> g_named{false};

// Sequentially consistent on both sides: a signal that finds no hold ends
// the process itself, and a release that finds the signal ends it then, so
// at least one of them sees the other.
std::atomic<int> g_holds{0};
std::atomic<int> g_waiting{0};  // the signal that waits, 0 when none

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

[[noreturn]] void end_with(int sig) {
  if (g_named.load()) {
    (void)unlink(g_file);
    (void)rmdir(g_folder);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  (void)sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // Inside the handler the signal is blocked: raised now, it ends the
  // process the moment it is unblocked.
  (void)raise(sig);
  (void)pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached while the default action ends the process.
  _exit(128 + sig);
}

void on_ending_signal(int sig) {
  const int saved = errno;
  int none = 0;
  g_waiting.compare_exchange_strong(none, sig);
  if (g_holds.load() == 0) end_with(g_waiting.load());
  errno = saved;
}

}  // namespace

void install_ending_signal_hook() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  // The threads that the signal interrupts while a hold waits go on with
  // their system calls.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
      (void)sigaction(sig, &action, nullptr);
  }
}

void remove_on_ending(const std::string& file, const std::string& folder) {
  g_named.store(false);
  if (file.empty() || file.size() >= sizeof g_file || folder.size() >= sizeof g_folder) return;
  std::memcpy(g_file, file.c_str(), file.size() + 1);
  std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
  g_named.store(true);
}

void hold_ending_signals() {
  g_holds.fetch_add(1);
  if (const int sig = g_waiting.load()) end_with(sig);
}

void release_ending_signals() {
  if (g_holds.fetch_sub(1) == 1)
    if (const int sig = g_waiting.load()) end_with(sig);
}

}  // namespace sorvane::app::threads
