#include "crash_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"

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

TEST(CrashLog, AppendCreatesFoldersAndEmptiesAnOverlongLog) {
  TempDir tmp;
  std::string log = tmp.path() + "/dev.sorvane.app/logs/crash.log";
  append_crash_log_at(log, "first\n");  // logs/ does not exist yet
  EXPECT_EQ(read_file(log), "first\n");
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);

  for (uint64_t size : {kCrashLogLimit, kCrashLogLimit + 1}) {
    std::ofstream(log, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    append_crash_log_at(log, "next\n");
    if (size == kCrashLogLimit) {
      EXPECT_EQ(fs::file_size(log), kCrashLogLimit + 5) << "a log of exactly the limit is appended to";
    } else {
      EXPECT_EQ(read_file(log), "next\n") << "a log past the limit holds only the new entry";
    }
  }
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
  log_error_report("before the path is set");
  EXPECT_FALSE(fs::exists(log));
  set_crash_log_path(log);
  set_crash_log_path(tmp.path() + "/elsewhere.log");  // set once only
  EXPECT_EQ(crash_log_path(), log);
  ::testing::internal::CaptureStderr();
  log_error_report("popover window: it broke");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "sorvane: popover window: it broke\n");
  std::string text = read_file(log);
  EXPECT_EQ(text.rfind("[", 0), 0u);
  EXPECT_NE(text.find(" sorvane 0.1.6 linux x86_64] note: popover window: it broke\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace sorvane::app
