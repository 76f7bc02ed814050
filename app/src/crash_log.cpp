#include "crash_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "base/fd.h"
#include "base/write_all.h"
#include "context/identity.h"
#include "data_folder.h"

namespace sorvane::app {

namespace {

// Written once before other threads exist, read without a lock afterwards.
std::once_flag g_path_once;
std::atomic<const std::string*> g_path{nullptr};

}  // namespace

void set_crash_log_path(std::string path) {
  std::call_once(g_path_once, [&] { g_path.store(new std::string(std::move(path))); });
}

std::optional<std::string> crash_log_path() {
  const std::string* p = g_path.load();
  if (!p) return std::nullopt;
  return *p;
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

void append_crash_log_at(const std::string& path, std::string_view entry) {
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !create_folders(path.substr(0, slash))) return;
  struct stat st {};
  bool too_large = stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kCrashLogLimit;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (too_large ? O_TRUNC : O_APPEND);
  const Fd fd(open(path.c_str(), flags, 0666));
  if (!fd.ok()) return;
  (void)write_all(fd.get(), entry);
}

void append_crash_log(std::string_view entry) {
  const std::string* p = g_path.load();
  if (p) append_crash_log_at(*p, entry);
}

void log_error_report(std::string_view text) {
  std::string line = "sorvane: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  append_crash_log(note_entry(crash_prefix_now(), text));
}

}  // namespace sorvane::app
