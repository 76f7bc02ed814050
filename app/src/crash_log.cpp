#include "crash_log.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "base/fd.h"
#include "base/printable.h"
#include "base/write_all.h"
#include "context/identity.h"
#include "data_folder.h"

namespace sorvane::app {

namespace {

struct LogPaths {
  std::string log;
  std::string previous;  // where a full log goes
};

// Written once before other threads exist, read without a lock afterwards
// (a signal handler among the readers), never freed.
std::once_flag g_path_once;
std::atomic<const LogPaths*> g_paths{nullptr};

std::string previous_log(const std::string& log) { return log + ".1"; }

// Every folder above `path` exists afterwards. Works on a copy on the
// stack: a signal handler calls it.
bool make_parents(const char* path) noexcept {
  char dir[PATH_MAX];
  const std::size_t n = std::strlen(path);
  if (n >= sizeof dir) return false;
  std::memcpy(dir, path, n + 1);
  char* last = std::strrchr(dir, '/');
  if (!last || last == dir) return true;
  *last = '\0';
  struct stat st {};
  if (::stat(dir, &st) == 0) return S_ISDIR(st.st_mode);
  for (char* p = dir + 1;; ++p) {
    if (*p != '/' && *p != '\0') continue;
    const char c = *p;
    *p = '\0';
    if (::mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
    *p = c;
    if (c == '\0') return true;
  }
}

// An append descriptor of `path` when it is a regular file. Non-blocking, so
// a FIFO without a reader fails at once and one with a reader is refused
// by its type on the descriptor, where it cannot be swapped after the check.
int open_regular_append(const char* path) noexcept {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The log opened for one entry. Only system calls: a fatal signal's handler
// calls it too.
int open_for_entry(const char* log, const char* previous) noexcept {
  if (!make_parents(log)) return -1;
  int fd = open_regular_append(log);
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || static_cast<uint64_t>(opened.st_size) <= kCrashLogLimit) return fd;
  // Only the file we opened moves, not one put in its place meanwhile. When
  // it cannot move, the entry still goes to it: the newest entry is the
  // one worth keeping.
  struct stat named {};
  if (::lstat(log, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
      ::rename(log, previous) == 0) {
    ::close(fd);
    fd = open_regular_append(log);
  }
  return fd;
}

// Bytes of notes this run has put in the log.
std::atomic<uint64_t> g_note_bytes{0};

// Takes `size` bytes of this run's note budget; false, taking nothing, when
// they do not fit.
bool take_note_budget(uint64_t size) {
  uint64_t used = g_note_bytes.load();
  do {
    if (size > kNoteBudget - used) return false;
  } while (!g_note_bytes.compare_exchange_weak(used, used + size));
  return true;
}

void append_entry(const char* log, const char* previous, std::string_view entry) {
  const Fd fd(open_for_entry(log, previous));
  if (fd.ok()) (void)write_all(fd.get(), entry);
}

}  // namespace

void set_crash_log_path(std::string path) {
  std::call_once(g_path_once, [&] {
    std::string previous = previous_log(path);
    g_paths.store(new LogPaths{std::move(path), std::move(previous)});
  });
}

std::optional<std::string> crash_log_path() {
  const LogPaths* p = g_paths.load();
  if (!p) return std::nullopt;
  return p->log;
}

std::optional<std::string> default_crash_log_path() {
  auto folder = data_folder();
  if (!folder) return std::nullopt;
  return *folder + "/logs/crash.log";
}

std::string crash_prefix(int64_t unix_secs) {
  return fmt::format("[{} {} {} {} {}]", unix_secs < 0 ? 0 : unix_secs, context::kProductName,
                     context::kAppVersion, context::kTargetOs, context::kTargetArch);
}

std::string crash_prefix_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  return crash_prefix(secs);
}

std::string note_entry(std::string_view prefix, std::string_view text) {
  std::string out(prefix);
  out += " note: ";
  out += text;
  out += '\n';
  return out;
}

std::string panic_entry(std::string_view prefix, std::string_view thread,
                        std::string_view location, std::string_view message,
                        std::string_view backtrace) {
  std::string out(prefix);
  out += " panic on thread '";
  out += thread;
  out += "' at ";
  out += location;
  out += ": ";
  out += message;
  out += '\n';
  out += backtrace;
  out += '\n';
  return out;
}

std::string shown_report(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (start > 0) out += "\n  ";
    out += printable(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

void append_crash_log_at(const std::string& path, std::string_view entry) {
  append_entry(path.c_str(), previous_log(path).c_str(), entry);
}

void append_crash_log(std::string_view entry) {
  if (const LogPaths* p = g_paths.load()) append_entry(p->log.c_str(), p->previous.c_str(), entry);
}

int open_crash_log_for_signal() noexcept {
  const LogPaths* p = g_paths.load();
  return p ? open_for_entry(p->log.c_str(), p->previous.c_str()) : -1;
}

void log_error_report(std::string_view text) {
  const std::string shown = shown_report(text);
  std::string line = "sorvane: ";
  line += shown;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  const std::string entry = note_entry(crash_prefix_now(), shown);
  if (take_note_budget(entry.size())) append_crash_log(entry);
}

}  // namespace sorvane::app
