#pragma once
// The desktop application's crash log: <data folder>/logs/crash.log, plain
// UTF-8 text, one entry per reported error or panic, each opening with
// "[{unix seconds} sorvane {version} {os} {arch}]".
//
// Entries are appended by one open, write and close each, with no lock:
// append mode keeps concurrent entries whole. A log grown past 262,144 bytes
// becomes crash.log.1 (replacing the one before) at the next entry, which
// starts a new crash.log. Only a regular file is written: the open never
// waits, and a named pipe or device at either name is refused on the
// descriptor, so a planted FIFO cannot hold the window. Writing never fails
// visibly: an entry that cannot be written is dropped. The folders are made
// 0700 and the file 0600: a user's paths are not for other users.
//
// The log is for panics first. A panic leaves both files only once more
// than kCrashLogLimit bytes of entries follow it, so the notes of one run
// (a page may report an error hundreds of times a second) get half of
// that: past it they reach stderr only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::app {

// The log's path: set once at start-up, before any other thread exists;
// later calls change nothing. While unset, nothing is written.
void set_crash_log_path(std::string path);
std::optional<std::string> crash_log_path();

// <data folder>/logs/crash.log, or no value without a data folder.
std::optional<std::string> default_crash_log_path();

inline constexpr uint64_t kCrashLogLimit = 262144;
// The bytes of note entries one run writes to the log, at most.
inline constexpr uint64_t kNoteBudget = kCrashLogLimit / 2;

// "[{secs} sorvane 0.1.6 linux x86_64]"; a clock before 1970 gives 0.
std::string crash_prefix(int64_t unix_secs);
std::string crash_prefix_now();

// "{prefix} note: {text}\n". The text keeps its own line feeds (a reported
// stack trace spans several lines).
std::string note_entry(std::string_view prefix, std::string_view text);

// Reported text as the log and stderr show it: its line feeds kept, every
// line after the first indented by two spaces, every other control
// character made visible (printable()). No line of a report can then read
// as an entry's first line, and none can drive a terminal.
std::string shown_report(std::string_view text);

// "{prefix} panic on thread '{thread}' at {location}: {message}\n{backtrace}\n".
// An empty thread name stays as given: naming "main"/"unnamed" is the hook's.
std::string panic_entry(std::string_view prefix, std::string_view thread,
                        std::string_view location, std::string_view message,
                        std::string_view backtrace);

// Appends a finished entry to the crash log (when its path is set).
void append_crash_log(std::string_view entry);
// The same, to the log at `path`: creates missing folders (0700) and the
// file (0600), both less the umask; moves a log past the limit to
// `path` + ".1" first.
void append_crash_log_at(const std::string& path, std::string_view entry);

// For a fatal signal's handler, where nothing may allocate or take a lock:
// the crash log opened for one entry as append_crash_log opens it (folders,
// rotation, regular files only), or -1 (no path set, or it failed). Only
// system calls on paths prepared when the path was set. The caller writes
// and closes.
int open_crash_log_for_signal() noexcept;

// Writes "sorvane: {shown}\n" to stderr, then appends the note entry of
// the shown text (shown_report) while this run's note budget holds it.
void log_error_report(std::string_view text);

}  // namespace sorvane::app
