#include "crash_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "base/fd.h"
#include "child_run.h"
#include "commands/report_error.h"
#include "fixture.h"
#include "threads/panic.h"

namespace sorvane::app {
namespace {

namespace fs = std::filesystem;
using sorvane::testing::read_file;
using sorvane::testing::TempDir;

TEST(CrashLog, EntryTexts) {
  std::string prefix = crash_prefix(1700000000);
  EXPECT_EQ(prefix, "[1700000000 sorvane 0.1.6 linux x86_64]");
  EXPECT_EQ(crash_prefix(-5), "[0 sorvane 0.1.6 linux x86_64]");
  // A reported stack trace keeps its line feeds.
  EXPECT_EQ(note_entry(prefix, "main window: boom\n  at f (index.js:1:2)"),
            "[1700000000 sorvane 0.1.6 linux x86_64] note: main window: boom\n  at f (index.js:1:2)\n");
  EXPECT_EQ(note_entry(prefix, "main window: "), "[1700000000 sorvane 0.1.6 linux x86_64] note: main window: \n");
  EXPECT_EQ(panic_entry(prefix, "main", "app/src/run.cpp:10:4", "(no message)", "  0: frame"),
            "[1700000000 sorvane 0.1.6 linux x86_64] panic on thread 'main' at app/src/run.cpp:10:4: (no message)\n"
            "  0: frame\n");
}

TEST(CrashLog, AppendCreatesFoldersAndKeepsTheFullLogAsTheOneBefore) {
  TempDir tmp;
  std::string log = tmp.path() + "/dev.sorvane.app/logs/crash.log";
  const mode_t old_mask = ::umask(0);
  append_crash_log_at(log, "first\n");  // logs/ does not exist yet
  ::umask(old_mask);
  EXPECT_EQ(read_file(log), "first\n");
  EXPECT_FALSE(fs::exists(log + ".1"));
  // A user's paths and errors are the user's alone, whatever the umask.
  for (const std::string& made : {tmp.path() + "/dev.sorvane.app", tmp.path() + "/dev.sorvane.app/logs"})
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
  EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  std::ofstream(log + ".1") << "older still\n";
  const std::string at_limit(kCrashLogLimit, 'x');
  std::ofstream(log, std::ios::binary | std::ios::trunc) << at_limit;
  append_crash_log_at(log, "next\n");
  EXPECT_EQ(fs::file_size(log), kCrashLogLimit + 5) << "a log of exactly the limit is appended to";
  EXPECT_EQ(read_file(log + ".1"), "older still\n");

  append_crash_log_at(log, "newest\n");  // now past the limit
  EXPECT_EQ(read_file(log), "newest\n");
  EXPECT_EQ(read_file(log + ".1"), at_limit + "next\n") << "the full log is kept, replacing the one before";
}

// A FIFO planted at either name never holds the writer: without a reader
// the open fails at once, with one the type check refuses it. The write
// runs on a thread, so a regression fails here instead of hanging the run.
TEST(CrashLog, ANamedPipeIsNeverWritten) {
  TempDir tmp;
  const std::string log = tmp.path() + "/logs/crash.log";
  ASSERT_EQ(mkfifo(tmp.mkdir("logs").append("/crash.log").c_str(), 0600), 0);
  for (bool reader : {false, true}) {
    sorvane::Fd read_end;
    if (reader) read_end = sorvane::Fd(open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    auto done = std::async(std::launch::async, [&] { append_crash_log_at(log, "entry\n"); });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // Let the stuck writer go before failing.
      sorvane::Fd unblock(open(log.c_str(), O_RDONLY | O_CLOEXEC));
      FAIL() << "the crash log writer blocked on a FIFO (reader: " << reader << ")";
    }
    if (reader) {
      char byte;
      EXPECT_LE(read(read_end.get(), &byte, 1), 0) << "nothing reaches a FIFO";
    }
  }

  // A full log still moves aside when a FIFO sits where it goes: the
  // rename replaces the name without opening what was there.
  const std::string other = tmp.path() + "/other/crash.log";
  append_crash_log_at(other, "x");
  ASSERT_EQ(mkfifo((other + ".1").c_str(), 0600), 0);
  std::ofstream(other, std::ios::binary | std::ios::trunc) << std::string(kCrashLogLimit + 1, 'x');
  auto done = std::async(std::launch::async, [&] { append_crash_log_at(other, "after\n"); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(read_file(other), "after\n");
  EXPECT_EQ(fs::file_size(other + ".1"), kCrashLogLimit + 1);
}

TEST(CrashLog, AnUnwritableLogDropsTheEntry) {
  TempDir tmp;
  std::string blocker = tmp.path() + "/file";
  std::ofstream(blocker) << "x";
  append_crash_log_at(blocker + "/logs/crash.log", "lost\n");  // no crash, nothing written
  EXPECT_EQ(read_file(blocker), "x");
}

TEST(CrashLog, ReportsGoToStderrAndTheSetLog) {
  TempDir tmp;
  std::string log = tmp.path() + "/logs/crash.log";
  // The path is set once a process; run alone (as ctest runs each test)
  // this test sets it first.
  const bool unset = !crash_log_path();
  log_error_report("before the path is set");
  if (unset) {
    EXPECT_FALSE(fs::exists(log));
  }
  set_crash_log_path(log);
  if (!unset) log = *crash_log_path();
  set_crash_log_path(tmp.path() + "/elsewhere.log");  // set once only
  EXPECT_EQ(crash_log_path(), log);
  const std::size_t before = fs::exists(log) ? fs::file_size(log) : 0;
  ::testing::internal::CaptureStderr();
  log_error_report("popover window: it broke");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "sorvane: popover window: it broke\n");
  std::string text = read_file(log).substr(before);
  EXPECT_EQ(text.rfind("[", 0), 0u);
  EXPECT_NE(text.find(" sorvane 0.1.6 linux x86_64] note: popover window: it broke\n"), std::string::npos) << text;
}

// A report is outside text (a page's error and stack): its lines stay lines,
// but none can pass for an entry's first line and no byte of it reaches a
// terminal as a control.
TEST(CrashLog, AReportCannotForgeAnEntryOrDriveATerminal) {
  TempDir tmp;
  set_crash_log_path(tmp.path() + "/logs/crash.log");
  const std::string log = *crash_log_path();  // another test may have set it first
  const std::size_t before = fs::exists(log) ? fs::file_size(log) : 0;
  const std::string forged = "[1700000000 sorvane 0.1.6 linux x86_64] panic on thread 'main' at a.cpp:1:2: fake";
  ::testing::internal::CaptureStderr();
  commands::report_error("main", "boom\n" + forged + "\n\x1b[2J\x1b]0;title\x07\rtail\tend\xc2\x9b" "1m\n  at f (a.js:1:2)");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string entry = read_file(log).substr(before);

  EXPECT_EQ(err, "sorvane: main window: boom\n  " + forged +
                     "\n  \\x1b[2J\\x1b]0;title\\x07\\rtail\\tend\\u009b1m\n    at f (a.js:1:2)\n");
  EXPECT_EQ(entry.find(forged), entry.find("\n  " + forged) + 3) << entry;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < entry.size(); at = entry.find('\n', at) + 1, ++lines) {
    if (at == 0) {
      EXPECT_NE(entry.find("] note: main window: boom\n"), std::string::npos) << entry;
    } else {
      EXPECT_EQ(entry.compare(at, 2, "  "), 0) << "line " << lines << " of " << entry;
    }
  }
  EXPECT_EQ(lines, 4u);
  for (const std::string& text : {err, entry})
    for (unsigned char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << int(c);
  EXPECT_EQ(entry.find("\xc2\x9b"), std::string::npos);
}

std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// A page that reports the same failure over and over (210 notes of 4,000
// characters in half a second) once rotated the log twice and took a real
// panic with it. The burst runs in a child: the note budget is the run's.
TEST(CrashLog, ABurstOfNotesNeverPushesAPanicOut) {
  TempDir tmp;
  const auto outcome = sorvane::testing::run_in_child([&](const sorvane::testing::Say& say) {
    set_crash_log_path(tmp.path() + "/logs/crash.log");
    const std::string log = *crash_log_path();  // the parent may have set it first
    std::ofstream(log, std::ios::app) << std::string(kCrashLogLimit - 1000, 'x') << "\n";  // nearly full
    ::testing::internal::CaptureStderr();
    threads::crash_hook("a.cpp:1:2", "the panic to keep", "  0: frame");
    for (int i = 0; i < 210; ++i) commands::report_error("main", std::string(commands::kReportedChars, 'n'));
    threads::crash_hook("a.cpp:3:4", "a panic after the notes", "  0: frame");
    const std::string err = ::testing::internal::GetCapturedStderr();
    say(log + "\n" + std::to_string(count(err, "sorvane: main window: ")));
    return 0;
  });
  ASSERT_EQ(outcome.status, 0) << outcome.said;
  const std::string log = outcome.said.substr(0, outcome.said.find('\n'));
  EXPECT_EQ(outcome.said.substr(log.size() + 1), "210") << "every note still reaches stderr";
  const std::string kept = (fs::exists(log + ".1") ? read_file(log + ".1") : "") + read_file(log);
  EXPECT_EQ(count(kept, "' at a.cpp:1:2: the panic to keep\n"), 1u);
  EXPECT_EQ(count(kept, "' at a.cpp:3:4: a panic after the notes\n"), 1u);
  const std::size_t notes = count(kept, "] note: main window: n");
  EXPECT_GT(notes, 0u) << "notes are still logged";
  EXPECT_LE(notes * commands::kReportedChars, kNoteBudget);
}

}  // namespace
}  // namespace sorvane::app
