/*
 * Forks a child that takes an exclusive flock, reports that over the `ready` pipe, and polls
 * /proc/locks until another process queues for the same inode before it appends its line. The
 * constructor returns once the report arrives or the child has failed. finish() writes to the
 * `done_` pipe, which cuts the child's wait short, and then reaps it.
 */
#include "lock_waiter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace sorvane::app::testing {

namespace {

// A waiter's line: "1: -> FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF",
// the file named by MAJOR:MINOR:INODE.
bool listed_waiter(ino_t ino) {
  std::ifstream locks("/proc/locks");
  std::string line;
  // The colon keeps inode 678 from matching a field that ends in ":5678".
  std::string suffix(1, ':');
  suffix += std::to_string(ino);
  while (std::getline(locks, line)) {
    if (line.find(" -> FLOCK ") == std::string::npos) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word)
      if (word.size() > suffix.size() && word.compare(word.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
  }
  return false;
}

}  // namespace

bool wait_for_lock_waiter(ino_t ino, int done_fd) {
  // 6000 rounds of a 10 ms poll make the one-minute limit.
  for (int round = 0; round < 6000; ++round) {
    if (listed_waiter(ino)) return true;
    struct pollfd p {done_fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0) return false;
  }
  return false;
}

AppenderHoldingTheLock::AppenderHoldingTheLock(const std::string& path, const std::string& line) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(done_, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  struct stat st {};
  // The inode is read before the fork, so the child already knows which lock entry to look for.
  const pid_t pid = ::stat(path.c_str(), &st) == 0 ? ::fork() : -1;
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(3);
    (void)!::write(ready[1], "y", 1);
    (void)wait_for_lock_waiter(st.st_ino, done_[0]);
    _exit(::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 4);
  }
  ::close(ready[1]);
  // With the parent's write end closed, a child that exits before its "y" gives end of file here,
  // not a hang.
  char c = 0;
  if (pid > 0 && ::read(ready[0], &c, 1) == 1) pid_ = pid;
  else if (pid > 0) (void)::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
}

AppenderHoldingTheLock::~AppenderHoldingTheLock() {
  if (pid_ > 0) (void)finish();
  for (int& fd : done_)
    if (fd >= 0) ::close(fd);
}

int AppenderHoldingTheLock::finish() {
  (void)!::write(done_[1], "d", 1);
  // Left at -1 when there is no child to reap; WIFEXITED(-1) is false, so a second call returns
  // -1.
  int status = -1;
  if (pid_ > 0) (void)::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sorvane::app::testing
