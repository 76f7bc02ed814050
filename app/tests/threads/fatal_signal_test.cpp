#include "threads/fatal_signal.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>

#include "crash_log.h"
#include "child_run.h"
#include "fixture.h"
#include "threads/panic.h"

namespace sorvane::app::threads {
namespace {

using sorvane::testing::read_file;
using sorvane::testing::TempDir;

// Real faults where the kernel raises them, so the handler sees what a
// crash gives it; abort() as the library calls it.
void touch_a_page_without_access() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

void read_past_the_end_of_a_mapped_file(const std::string& dir) {
  const int fd = open((dir + "/empty").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);  // the file holds no byte
  (void)*static_cast<volatile char*>(map);
}

// A system call that a filter forbids, as a sandbox would: the kernel
// answers with SIGSYS.
void call_what_a_filter_forbids(const std::string&) {
  constexpr unsigned kForbidden = 999;  // no system call has this number
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kForbidden, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    _exit(92);
  (void)syscall(kForbidden);
}

// A library that puts its own handler over ours and calls ours from it, as
// JavaScriptCore does in the application.
struct sigaction g_ours {};
void chaining_handler(int sig, siginfo_t* info, void* context) { g_ours.sa_sigaction(sig, info, context); }

void chain_over_ours(int sig) {
  struct sigaction chain {};
  chain.sa_sigaction = chaining_handler;
  chain.sa_flags = SA_SIGINFO;
  sigemptyset(&chain.sa_mask);
  (void)sigaction(sig, &chain, &g_ours);
}


std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Each signal kills a child of its own, which writes its entry first. The
// crash log's path is set once a process: a child inherits the one set in
// this process, so the entry is read from there, after what it held before.
TEST(FatalSignal, EachLeavesAnEntryAndEndsByItsOwnDefaultAction) {
  TempDir dir;
  set_crash_log_path(dir.path() + "/logs/crash.log");
  const std::string log = *crash_log_path();
  struct Case {
    int sig;
    const char* name;
    bool fault_address;  // a fault the kernel raised says where
    void (*cause)(const std::string& dir);
    bool chained = false;  // another handler over ours calls ours
  } cases[] = {
      {SIGSEGV, "SIGSEGV", true, [](const std::string&) { touch_a_page_without_access(); }},
      {SIGBUS, "SIGBUS", true, read_past_the_end_of_a_mapped_file},
      {SIGABRT, "SIGABRT", false, [](const std::string&) { std::abort(); }},
      {SIGFPE, "SIGFPE", false, [](const std::string&) { (void)raise(SIGFPE); }},
      {SIGILL, "SIGILL", true, [](const std::string&) { __builtin_trap(); }},
      // GLib's fatal error ends in a breakpoint instruction.
      {SIGTRAP, "SIGTRAP", true, [](const std::string&) { g_error("the window system is gone"); }},
      {SIGSYS, "SIGSYS", true, call_what_a_filter_forbids},
      {SIGSEGV, "SIGSEGV", true, [](const std::string&) { touch_a_page_without_access(); }, true},
      {SIGABRT, "SIGABRT", false, [](const std::string&) { (void)kill(getpid(), SIGABRT); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.chained ? " under another handler" : ""));
    struct stat st {};
    const std::size_t before = stat(log.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    const std::string err_file = dir.path() + "/stderr-" + c.name + (c.chained ? "-chained" : "");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(90);
      name_this_thread("sorvane-doomed");
      install_fatal_signal_hook();
      if (c.chained) chain_over_ours(c.sig);
      c.cause(dir.path());
      _exit(91);  // the signal did not end the child
    }
    const int status = sorvane::testing::wait_or_kill(pid);
    ASSERT_NE(status, -1) << "the child never ended";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);

    const std::string entry = read_file(log).substr(before);
    const std::string head = std::string("] panic on thread 'sorvane-doomed' at 0x");
    EXPECT_EQ(entry.rfind("[", 0), 0u) << entry;
    EXPECT_NE(entry.find(" sorvane 0.1.6 linux "), std::string::npos) << entry;
    EXPECT_EQ(count(entry, head), 1u) << entry;
    const std::string message = std::string(": fatal signal ") + c.name + (c.fault_address ? " (address 0x" : "\n");
    EXPECT_NE(entry.find(message), std::string::npos) << entry;
    // The backtrace follows, one numbered frame a line, and ends the entry.
    EXPECT_NE(entry.find("\n   0: "), std::string::npos) << entry;
    EXPECT_NE(entry.find("\n   1: "), std::string::npos) << entry;
    EXPECT_EQ(entry.back(), '\n');
    const std::string err = read_file(err_file);
    EXPECT_NE(err.find("thread 'sorvane-doomed' panicked at 0x"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string(":\nfatal signal ") + c.name), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace sorvane::app::threads
