/*
 * Starts the program under test, handles its standard streams and reports how it ended.
 * run_program does this in one blocking call, with a poll loop that serves all three pipes
 * together, and run_sorvane adds a schema check of the result. Background leaves the child running
 * with its output going to files, until wait or the destructor ends it. In both cases the caller
 * supplies the child's complete environment, for which isolated_env gives a base.
 */
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "schema_check.h"

namespace sorvane::testing {

namespace {

// The struct does not close its ends by itself; run_program does so with close_fd as each one is
// finished.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = fds[0];
    write = fds[1];
  }
};

// Resetting the descriptor to -1 makes a second call harmless and tells the poll loop that this
// end is finished.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string program_path() {
  // ctest names the program; a test binary run by hand finds the one built
  // beside it.
  const char* p = std::getenv("SORVANE_TEST_BIN");
  // An empty variable counts as unset.
  return p && *p ? std::string(p) : std::string(SORVANE_BUILT_PROGRAM);
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  // Feeding stdin to a child that stopped reading must fail, not kill the test.
  static const bool ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)ignored;
  Pipe in, out, err;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in.read, 0);
  posix_spawn_file_actions_adddup2(&fa, out.write, 1);
  posix_spawn_file_actions_adddup2(&fa, err.write, 2);
  // The child changes folder before it executes the program, so a relative program path is looked
  // up from there.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec, so without this the child would inherit the
  // SIGPIPE setting made above. The empty mask likewise drops any signals blocked in the test.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv_store;
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only after argv_store is complete, since growing it could move the
  // strings they point into.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store = options.env;
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  ProgramResult result;
  // posix_spawn hands back the error number itself, so it is reported from rc and not from errno.
  if (rc != 0) {
    close_fd(in.write);
    close_fd(out.read);
    close_fd(err.read);
    result.err = "spawn failed: errno " + std::to_string(rc);
    return result;
  }

  std::string input = options.input.value_or("");
  std::size_t written = 0;
  // Empty input closes the pipe at once, giving the child end of file. Otherwise writes must not
  // block: POLLOUT promises only some room, and a test stuck writing would stop draining a child
  // stuck on its own output.
  if (input.empty()) close_fd(in.write);
  else ::fcntl(in.write, F_SETFL, O_NONBLOCK);

  // Runs until both outputs have ended and the input is delivered or given up. Closed ends are
  // left out of fds, so the indexes are worked out again each round, with -1 for an absent pipe.
  while (out.read >= 0 || err.read >= 0 || in.write >= 0) {
    pollfd fds[3];
    int n = 0;
    int idx_out = -1, idx_err = -1, idx_in = -1;
    if (out.read >= 0) { idx_out = n; fds[n++] = {out.read, POLLIN, 0}; }
    if (err.read >= 0) { idx_err = n; fds[n++] = {err.read, POLLIN, 0}; }
    if (in.write >= 0) { idx_in = n; fds[n++] = {in.write, POLLOUT, 0}; }
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    auto drain = [&](int idx, int& fd, std::string& sink, bool limited) {
      // A hangup or error counts as ready too, so that the read can collect what is left and then
      // meet end of file.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = ::read(fd, buf, sizeof buf);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) return;
        close_fd(fd);
        return;
      }
      sink.append(buf, static_cast<std::size_t>(got));
      // Closing the read end at the limit imitates a reader that leaves early; later writes by the
      // child hit a broken pipe. With a limit of 10 and a first chunk of 4096 bytes, 10 are kept.
      if (limited && options.stdout_limit && sink.size() >= *options.stdout_limit) {
        sink.resize(*options.stdout_limit);
        close_fd(fd);
      }
    };
    drain(idx_out, out.read, result.out, true);
    drain(idx_err, err.read, result.err, false);
    if (idx_in >= 0 && (fds[idx_in].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = ::write(in.write, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // A full pipe or an interruption is tried again in the next round. Other errors, such as
      // EPIPE from a child that closed its input, give up on the rest.
      if (put < 0 && errno != EAGAIN && errno != EINTR) close_fd(in.write);
      if (written >= input.size()) close_fd(in.write);
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal follows the shell's convention: SIGKILL, number 9, gives 137.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

ProgramResult run_sorvane(const std::vector<std::string>& args, const RunOptions& options) {
  ProgramResult result = run_program(program_path(), args, options);
  // Every document and event stream an end-to-end test makes is held to the
  // published schemas, whatever else the test checks.
  const std::string problems = schema_problems(schema_jobs(args, options, result));
  // ADD_FAILURE marks the test as failed but lets it go on, so the caller still gets the result.
  if (!problems.empty()) ADD_FAILURE() << "output of sorvane breaks its schema:\n" << problems;
  return result;
}

// The home, data, state, cache and trash locations all lie below the given home, and the fixed
// PATH keeps the tester's own tool folders out.
std::vector<std::string> isolated_env(const std::string& home) {
  return {
      "HOME=" + home,
      "XDG_DATA_HOME=" + home + "/.local/share",
      "XDG_STATE_HOME=" + home + "/.local/state",
      "XDG_CACHE_HOME=" + home + "/.cache",
      "SORVANE_TRASH_DIR=" + home + "/.trash",
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "LANG=C.UTF-8",
  };
}

Background::Background(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& dir)
    : out(dir + "/out.txt"), err(dir + "/err.txt") {
  // Both pointer arrays are built before the fork, so the child has little left to do but open
  // files, copy descriptors and exec. The folder must already exist, because open creates the
  // files but not their parent; a failure there ends the child with 127.
  std::vector<std::string> argv_store = {program_path()};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store = env;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
    // exec resets handlers but keeps ignored signals ignored, so these are set to default for
    // tests that stop the program by signal.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

// A test that stopped before waiting must not leave the program running.
Background::~Background() {
  // After wait has reaped the child, pid is -1 and there is nothing left to end.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

int Background::wait(std::chrono::seconds bound) {
  // Never signal a pid of 0 or below: that names a whole group, or every process.
  if (pid <= 0) return -1;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, filling in
  // the status at that moment.
  const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, bound);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // A reaped number may be given to another process, so it is forgotten before the destructor
    // could signal it.
    pid = -1;
    return -1;
  }
  pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Stops at the first true answer, which matters to Background::wait, whose condition reaps the
// child and can succeed only once. The last check after the deadline catches a change during the
// final sleep, and makes a bound of 0 still test once.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace sorvane::testing
