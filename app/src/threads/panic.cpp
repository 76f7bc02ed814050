#include "threads/panic.h"

#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "crash_log.h"

namespace sorvane::app::threads {

namespace {

thread_local std::optional<std::string> t_name;
// A copy a signal handler can read: constant-initialised, so touching it
// runs no constructor.
thread_local char t_name_for_signal[64] = {};

bool on_main_thread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void on_terminate() {
  // One report even when terminate is reached again while reporting.
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
    std::exception_ptr active = std::current_exception();
    std::string message = active ? panic_message(active) : "(no message)";
    crash_hook("std::terminate", message, capture_backtrace());
  }
  // Reported above: the abort ends the process by its default action.
  (void)std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void name_this_thread(const std::string& name) {
  t_name = name;
  const std::size_t n = std::min(name.size(), sizeof t_name_for_signal - 1);
  std::memcpy(t_name_for_signal, name.data(), n);
  t_name_for_signal[n] = '\0';
  // The kernel keeps 15 bytes; our record keeps the whole name.
  (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string this_thread_name() {
  if (t_name) return *t_name;
  return on_main_thread() ? "main" : "unnamed";
}

const char* this_thread_name_for_signal() noexcept {
  if (t_name_for_signal[0]) return t_name_for_signal;
  return on_main_thread() ? "main" : "unnamed";
}

std::string capture_backtrace() {
  void* frames[64];
  int n = backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += '\n';
    out += fmt::format("  {:>2}: ", i);
    if (symbols) {
      out += symbols.get()[i];
    } else {
      out += fmt::format("{}", frames[i]);
    }
  }
  return out;
}

std::string format_location(const SourceLocation& at) {
  return fmt::format("{}:{}:{}", at.file_name(), at.line(), at.column());
}

void panic(const std::string& message, const SourceLocation& at) {
  throw Panic(message, format_location(at), capture_backtrace());
}

std::string panic_message(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "(no message)";
}

void crash_hook(std::string_view location, std::string_view message, std::string_view backtrace) {
  const std::string thread = this_thread_name();
  // A message can carry outside text (a path, a tool's answer): shown as a
  // report is, it cannot start a line of its own or drive a terminal.
  const std::string shown = shown_report(message);
  append_crash_log(panic_entry(crash_prefix_now(), thread, location, shown, backtrace));
  write_stderr(fmt::format("thread '{}' panicked at {}:\n{}\n", thread, location, shown));
}

std::string report_failure(std::exception_ptr failure, const SourceLocation& at) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const Panic& p) {
    crash_hook(p.location(), p.what(), p.backtrace());
    return p.what();
  } catch (...) {
  }
  std::string message = panic_message(failure);
  crash_hook(format_location(at), message, capture_backtrace());
  return message;
}

std::optional<std::string> run_guarded(const std::function<void()>& body, const SourceLocation& at) {
  try {
    body();
    return std::nullopt;
  } catch (...) {
    return report_failure(std::current_exception(), at);
  }
}

void install_terminate_hook() { std::set_terminate(on_terminate); }

void fatal_panic(const std::string& message, const SourceLocation& at) {
  crash_hook(format_location(at), message, capture_backtrace());
  std::_Exit(101);
}

}  // namespace sorvane::app::threads
