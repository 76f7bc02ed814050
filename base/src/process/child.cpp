#include "base/process/child.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/fd.h"
#include "base/process/live_groups.h"

namespace sorvane::process {
namespace {

using namespace std::chrono_literals;

// How often a blocked reader or writer looks at its stop flag.
constexpr int kIoPollMs = 50;

// Keeps pipe ends clear of 0, 1 and 2: duplicating a descriptor onto itself in
// the child would leave its close-on-exec flag set.
Fd above_stdio(Fd fd) {
  if (fd.get() > 2) return fd;
  return Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
}

Result<std::pair<Fd, Fd>, OsError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(OsError::last());
  Fd r = above_stdio(Fd(fds[0]));
  Fd w = above_stdio(Fd(fds[1]));
  if (r.get() < 0 || w.get() < 0) return fail(OsError::last());
  return std::pair<Fd, Fd>(std::move(r), std::move(w));
}

int ms_until(Clock::time_point deadline, std::chrono::milliseconds cap) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, 0ms, cap).count());
}

// Reads one pipe to its end on a thread of its own.
class Reader {
 public:
  explicit Reader(Fd fd, std::function<void(std::string_view)> sink = {})
      : fd_(std::move(fd)), sink_(std::move(sink)), thread_([this] { run(); }) {}
  ~Reader() { stop(); }

  bool wait_done(Clock::time_point deadline) {
    std::unique_lock lock(mu_);
    return cv_.wait_until(lock, deadline, [&] { return done_; });
  }

  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  std::string take() {
    stop();
    std::lock_guard lock(mu_);
    return std::move(buf_);
  }

 private:
  void run() {
    char chunk[16384];
    while (!stop_.load()) {
      pollfd p{fd_.get(), POLLIN, 0};
      const int r = ::poll(&p, 1, kIoPollMs);
      if (r < 0 && errno != EINTR) break;
      if (r <= 0) continue;
      const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      if (sink_) {
        sink_(std::string_view(chunk, static_cast<std::size_t>(n)));
        continue;
      }
      std::lock_guard lock(mu_);
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
    fd_.reset();
    std::lock_guard lock(mu_);
    done_ = true;
    cv_.notify_all();
  }

  Fd fd_;
  std::function<void(std::string_view)> sink_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string buf_;
  bool done_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: starts once everything above exists
};

// Feeds the child's stdin and closes it so the child sees the end of input.
// Write errors (a child that stopped reading) end the writing silently.
class Writer {
 public:
  Writer(Fd fd, std::string input)
      : fd_(std::move(fd)), input_(std::move(input)), thread_([this] { run(); }) {}
  ~Writer() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    // A write to a pipe nobody reads raises SIGPIPE on this thread; blocked
    // here it stays pending and is taken below, so it can never end the
    // process even when the program did not ignore it.
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);

    std::size_t off = 0;
    while (off < input_.size() && !stop_.load()) {
      pollfd p{fd_.get(), POLLOUT, 0};
      const int r = ::poll(&p, 1, kIoPollMs);
      if (r < 0 && errno != EINTR) break;
      if (r <= 0) continue;
      const ssize_t n = ::write(fd_.get(), input_.data() + off, input_.size() - off);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    fd_.reset();
    const timespec zero{0, 0};
    while (::sigtimedwait(&pipe_set, nullptr, &zero) == SIGPIPE) {
    }
  }

  Fd fd_;
  std::string input_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

ExitStatus status_of(const siginfo_t& si) {
  ExitStatus s;
  if (si.si_code == CLD_EXITED) {
    s.exited = true;
    s.code = si.si_status;
  } else {
    s.signal = si.si_status;
  }
  return s;
}

// The file actions and attributes of one spawn, each destroyed only when its
// init succeeded.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_rc_ = ::posix_spawn_file_actions_init(&actions);
    attr_rc_ = ::posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    if (actions_rc_ == 0) ::posix_spawn_file_actions_destroy(&actions);
    if (attr_rc_ == 0) ::posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The error number of the first init or set-up step that failed, 0 when
  // every one succeeded. A step after a failure is not tried: starting the
  // child with part of its set-up missing (say, outside its folder) is worse
  // than not starting it.
  int error() const { return actions_rc_ != 0 ? actions_rc_ : attr_rc_ != 0 ? attr_rc_ : step_rc_; }
  template <class F>
  void step(F&& f) {
    if (error() == 0) step_rc_ = f();
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;

 private:
  int actions_rc_ = 0;
  int attr_rc_ = 0;
  int step_rc_ = 0;
};

// The descriptors that become the child's stdin, stdout and stderr; -1
// stands for /dev/null.
struct Stdio {
  int fd[3];
};

// The usual start: posix_spawn, which never copies this process.
int spawn_posix(pid_t& pid, const Command& cmd, const Stdio& stdio, char* const argv[], char* const envp[]) {
  SpawnSetup setup;
  auto* actions = &setup.actions;
  auto* attr = &setup.attr;
  for (int target = 0; target < 3; ++target) {
    const int from = stdio.fd[target];
    if (from >= 0)
      setup.step([&] { return ::posix_spawn_file_actions_adddup2(actions, from, target); });
    else
      setup.step([&] {
        return ::posix_spawn_file_actions_addopen(actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
      });
  }
  if (cmd.cwd) setup.step([&] { return ::posix_spawn_file_actions_addchdir_np(actions, cmd.cwd->c_str()); });

  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (cmd.group == Group::Own) {
    flags |= POSIX_SPAWN_SETPGROUP;
    setup.step([&] { return ::posix_spawnattr_setpgroup(attr, 0); });
  }
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  setup.step([&] { return ::posix_spawnattr_setsigdefault(attr, &all); });
  setup.step([&] { return ::posix_spawnattr_setsigmask(attr, &none); });
  setup.step([&] { return ::posix_spawnattr_setflags(attr, flags); });
  if (const int rc = setup.error(); rc != 0) return rc;
  return ::posix_spawn(&pid, cmd.program.c_str(), actions, attr, argv, envp);
}

// In the copied child: sends the failure's errno to the parent and ends.
[[noreturn]] void child_fails(int report, int err) {
  while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Between the fork and the exec: the same set-up as spawn_posix, plus the
// parent-death signal. Only async-signal-safe calls: another thread of the
// parent may have held any lock at the moment of the copy.
[[noreturn]] void exec_child(const Command& cmd, const Stdio& stdio, char* const argv[], char* const envp[],
                             pid_t parent, int report) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) (void)::sigaction(sig, &dfl, nullptr);  // the C library's own refuse
  if (cmd.group == Group::Own && ::setpgid(0, 0) != 0) child_fails(report, errno);
  if (::prctl(PR_SET_PDEATHSIG, cmd.parent_death_signal) != 0) child_fails(report, errno);
  // The parent ended before the signal was asked for: it will never come.
  if (::getppid() != parent) child_fails(report, ESRCH);
  for (int target = 0; target < 3; ++target) {
    int from = stdio.fd[target];
    if (from < 0) {
      from = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
      if (from < 0) child_fails(report, errno);
      if (from == target) continue;
      if (::dup2(from, target) < 0) child_fails(report, errno);
      ::close(from);
    } else if (::dup2(from, target) < 0) {
      child_fails(report, errno);
    }
  }
  if (cmd.cwd && ::chdir(cmd.cwd->c_str()) != 0) child_fails(report, errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(cmd.program.c_str(), argv, envp);
  child_fails(report, errno);
}

// The start for a child that must learn when the thread starting it ends,
// which posix_spawn cannot ask for: fork, set up, exec. A set-up or exec
// failure comes back as its errno through a close-on-exec pipe, after the
// copy is reaped; 0 means the program runs.
int fork_exec(pid_t& pid, const Command& cmd, const Stdio& stdio, char* const argv[], char* const envp[]) {
  auto report = make_pipe();
  if (!report) return report.error().code;
  auto& [report_r, report_w] = *report;
  // No handler of ours may run in the copy before its dispositions are reset.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  const pid_t parent = ::getpid();
  pid = ::fork();
  if (pid == 0) exec_child(cmd, stdio, argv, envp, parent, report_w.get());
  const int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return fork_errno;
  report_w.reset();
  int err = 0;
  ssize_t n;
  while ((n = ::read(report_r.get(), &err, sizeof err)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return 0;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  return err != 0 ? err : EIO;
}

}  // namespace

struct Child::State {
  pid_t pid = -1;
  bool own_group = false;
  int group_slot = -1;  // its place among the live groups
  bool reaped = false;
  bool pidfd_tried = false;
  Fd pidfd;
  std::unique_ptr<Writer> writer;
  std::unique_ptr<Reader> out;
  std::unique_ptr<Reader> err;

  Reader* reader(Stream s) { return s == Stream::Out ? out.get() : err.get(); }
};

Child::Child(std::unique_ptr<State> s) : s_(std::move(s)) {}
Child::Child(Child&&) noexcept = default;

Child::~Child() {
  if (!s_) return;
  if (!s_->reaped) {
    ::kill(s_->pid, SIGKILL);  // harmless when it already ended
    reap();
  }
  // Readers and writer poll their stop flag, so these joins are short even
  // when a grandchild still holds a pipe.
  s_->writer.reset();
  s_->out.reset();
  s_->err.reset();
}

pid_t Child::pid() const { return s_->pid; }

Result<Child, OsError> Child::spawn(const Command& cmd) {
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  auto pipe_into = [](Fd& r, Fd& w) -> std::optional<OsError> {
    auto p = make_pipe();
    if (!p) return p.error();
    r = std::move(p->first);
    w = std::move(p->second);
    return std::nullopt;
  };
  if (cmd.input)
    if (auto e = pipe_into(in_r, in_w)) return fail(*e);
  if (cmd.out == Output::Capture)
    if (auto e = pipe_into(out_r, out_w)) return fail(*e);
  if (cmd.err == Output::Capture)
    if (auto e = pipe_into(err_r, err_w)) return fail(*e);
  const Stdio stdio{{in_r.get(), out_w.get(), err_w.get()}};

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cmd.program.c_str()));
  for (const auto& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : cmd.envp) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // A group of its own is out of reach of the terminal's Ctrl-C, so the
  // interrupt handler must be able to find it from the moment it exists.
  std::optional<live_groups::Entry> entry;
  if (cmd.group == Group::Own) {
    entry.emplace();
    if (!entry->admitted()) return fail(OsError{ECANCELED});
  }
  pid_t pid = -1;
  const int rc = cmd.parent_death_signal != 0 ? fork_exec(pid, cmd, stdio, argv.data(), envp.data())
                                              : spawn_posix(pid, cmd, stdio, argv.data(), envp.data());
  if (rc != 0) return fail(OsError{rc});

  auto state = std::make_unique<State>();
  state->pid = pid;
  state->own_group = cmd.group == Group::Own;
  if (entry) state->group_slot = entry->publish(pid);
  entry.reset();
  Child child(std::move(state));
  // The child's ends must close here, or its exit would never show as end of file.
  in_r.reset();
  out_w.reset();
  err_w.reset();
  try {
    if (cmd.input) child.s_->writer = std::make_unique<Writer>(std::move(in_w), *cmd.input);
    if (cmd.out == Output::Capture) child.s_->out = std::make_unique<Reader>(std::move(out_r));
    if (cmd.err == Output::Capture) child.s_->err = std::make_unique<Reader>(std::move(err_r), cmd.err_sink);
  } catch (const std::system_error& e) {
    // Without its threads the run cannot be watched: stop it (the destructor
    // kills and reaps) and report the thread error.
    child.kill();
    return fail(OsError{e.code().value() ? e.code().value() : EAGAIN});
  }
  return child;
}

WaitResult Child::wait_until(Clock::time_point deadline) {
  auto pause = 1ms;
  for (;;) {
    siginfo_t si{};
    if (::waitid(P_PID, static_cast<id_t>(s_->pid), &si, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return {WaitEnd::Failed, {}, OsError::last()};
    }
    if (si.si_pid == s_->pid) return {WaitEnd::Ended, status_of(si), {}};
    if (Clock::now() >= deadline) return {WaitEnd::Deadline, {}, {}};
    // A process descriptor wakes us the moment the child ends; where the
    // kernel has none, short sleeps that grow stand in.
    if (!s_->pidfd_tried) {
      s_->pidfd_tried = true;
      // glibc 2.36 declares pidfd_open without C linkage; the system call is the same.
      s_->pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, s_->pid, 0)));
    }
    if (s_->pidfd.get() >= 0) {
      pollfd p{s_->pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, ms_until(deadline, std::chrono::hours(1)));
    } else {
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
      pause = std::min(pause * 2, 50ms);
    }
  }
}

void Child::wait_ended() {
  siginfo_t si{};
  while (::waitid(P_PID, static_cast<id_t>(s_->pid), &si, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

void Child::kill() {
  if (s_->reaped) return;
  if (s_->own_group) ::kill(-s_->pid, SIGKILL);
  ::kill(s_->pid, SIGKILL);
}

void Child::reap() {
  if (s_->reaped) return;
  live_groups::leave(s_->group_slot);
  s_->group_slot = -1;
  int status = 0;
  while (::waitpid(s_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  s_->reaped = true;
  s_->pidfd.reset();
}

bool Child::wait_output(Stream s, Clock::time_point deadline) {
  Reader* r = s_->reader(s);
  return !r || r->wait_done(deadline);
}

std::string Child::take_output(Stream s) {
  Reader* r = s_->reader(s);
  return r ? r->take() : std::string();
}

void Child::stop_input() {
  if (s_->writer) s_->writer->stop();
}

Result<Child, OsError> spawn_retrying_busy(const Command& cmd, int attempts, Clock::duration pause,
                                           PauseAfterLast last) {
  for (int attempt = 1;; ++attempt) {
    auto child = Child::spawn(cmd);
    if (child || child.error().code != ETXTBSY) return child;
    if (attempt >= attempts) {
      if (last == PauseAfterLast::Yes) std::this_thread::sleep_for(pause);
      return child;
    }
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace sorvane::process
