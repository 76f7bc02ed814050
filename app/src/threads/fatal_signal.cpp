#include "threads/fatal_signal.h"

#include <execinfo.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "base/write_all.h"
#include "context/identity.h"
#include "crash_log.h"
#include "threads/panic.h"

namespace sorvane::app::threads {

namespace {

// SIGTRAP too: GLib's g_error() ends in a breakpoint trap.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr std::size_t kAltStackBytes = 64 * 1024;
constexpr int kMaxFrames = 64;

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

// A line built in place: a handler may not allocate.
class Line {
 public:
  void put(std::string_view text) {
    for (char c : text)
      if (len_ < sizeof buf_) buf_[len_++] = c;
  }
  void put_decimal(std::uint64_t v, int width = 0) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    for (int pad = width - n; pad > 0; --pad) put(" ");
    while (n) put(std::string_view(&digits[--n], 1));
  }
  void put_hex(std::uintptr_t v) {
    constexpr char kDigits[] = "0123456789abcdef";
    char digits[2 * sizeof v];
    int n = 0;
    do {
      digits[n++] = kDigits[v & 0xF];
      v >>= 4;
    } while (v);
    put("0x");
    while (n) put(std::string_view(&digits[--n], 1));
  }
  std::string_view view() const { return {buf_, len_}; }
  void clear() { len_ = 0; }

 private:
  char buf_[512];
  std::size_t len_ = 0;
};

std::uintptr_t code_address(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (!uc) return 0;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

// Set by the first report: a fault while reporting, or a second thread's,
// only ends the process.
std::atomic<bool> g_reporting{false};

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // The default action first, by hand: a library that installs its own
  // handler over ours and chains to it (JavaScriptCore does) keeps its
  // handler in place, and would bring the raise below straight back here.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  (void)sigaction(sig, &dfl, nullptr);
  if (g_reporting.exchange(true)) {
    (void)raise(sig);
    return;
  }
  const char* thread = this_thread_name_for_signal();

  Line location;
  if (const std::uintptr_t pc = code_address(context)) location.put_hex(pc);
  else location.put("(unknown address)");

  Line message;
  message.put("fatal signal ");
  message.put(signal_name(sig));
  // The kernel's own signals (si_code > 0) say which address was at fault.
  if (info && info->si_code > 0 && sig != SIGABRT) {
    message.put(" (address ");
    message.put_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    message.put(")");
  }

  struct timespec now {};
  const std::int64_t secs = clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec > 0 ? now.tv_sec : 0;
  Line head;
  head.put("[");
  head.put_decimal(static_cast<std::uint64_t>(secs));
  head.put(" ");
  head.put(context::kProductName);
  head.put(" ");
  head.put(context::kAppVersion);
  head.put(" ");
  head.put(context::kTargetOs);
  head.put(" ");
  head.put(context::kTargetArch);
  head.put("] panic on thread '");
  head.put(thread);
  head.put("' at ");
  head.put(location.view());
  head.put(": ");
  head.put(message.view());
  head.put("\n");

  if (const int fd = open_crash_log_for_signal(); fd >= 0) {
    (void)write_all(fd, head.view());
    void* frames[kMaxFrames];
    const int n = backtrace(frames, kMaxFrames);
    Line frame;
    for (int i = 0; i < n; ++i) {
      frame.clear();
      frame.put("  ");
      frame.put_decimal(static_cast<std::uint64_t>(i), 2);
      frame.put(": ");
      (void)write_all(fd, frame.view());
      backtrace_symbols_fd(&frames[i], 1, fd);  // the symbol and a line feed
    }
    if (n <= 0) (void)write_all(fd, "\n");
    ::close(fd);
  }

  Line report;
  report.put("thread '");
  report.put(thread);
  report.put("' panicked at ");
  report.put(location.view());
  report.put(":\n");
  report.put(message.view());
  report.put("\n");
  (void)write_all(STDERR_FILENO, report.view());

  errno = saved_errno;
  // Blocked until this handler returns, then the default action ends the
  // process. A fault would come again anyway, but a signal sent with kill
  // would not.
  (void)raise(sig);
}

}  // namespace

AlternateSignalStack::AlternateSignalStack() : stack_(new char[kAltStackBytes]) {
  stack_t ss{};
  ss.ss_sp = stack_;
  ss.ss_size = kAltStackBytes;
  if (sigaltstack(&ss, nullptr) != 0) {
    delete[] stack_;
    stack_ = nullptr;
  }
}

AlternateSignalStack::~AlternateSignalStack() {
  if (!stack_) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  (void)sigaltstack(&off, nullptr);
  delete[] stack_;
}

void install_fatal_signal_hook() {
  // backtrace() loads its unwinder on first use, which allocates: do that now.
  void* warm[1];
  (void)backtrace(warm, 1);
  static AlternateSignalStack main_stack;
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal_signal;
  sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) (void)sigaction(sig, &sa, nullptr);
}

}  // namespace sorvane::app::threads
