/*
 * Checks what a panic leaves in the crash log and on stderr, and that run_guarded hands the
 * message back to its caller. The fixture remembers the log's size before the test, and log()
 * returns only what was added since. Stderr is captured around each guarded run, so both outputs
 * can be compared. The last test needs a process of its own, because it ends in an abort.
 */
#include "threads/panic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "crash_log.h"
#include "fixture.h"

namespace sorvane::app::threads {
namespace {

// The crash log's path is set once a process: when another test set it
// first, the entries are read from there, after what it held before.
class Panics : public ::testing::Test {
 protected:
  void SetUp() override {
    set_crash_log_path(dir.path() + "/logs/crash.log");
    path = *crash_log_path();
    struct stat st {};
    before = stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  }
  std::string log() { return sorvane::testing::read_file(path).substr(before); }
  sorvane::testing::TempDir dir;
  std::string path;
  size_t before = 0;
};

TEST_F(Panics, OnTheMainThreadWithItsLocationAndBacktrace) {
  ::testing::internal::CaptureStderr();
  // run_guarded catches what panic() throws and returns its text, so the test goes on after the
  // panic.
  auto message = run_guarded([] { panic("the disk vanished"); });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, "the disk vanished");
  std::string entry = log();
  EXPECT_NE(entry.find("] panic on thread 'main' at "), std::string::npos) << entry;
  EXPECT_NE(entry.find("panic_test.cpp:"), std::string::npos) << entry;
  EXPECT_NE(entry.find(": the disk vanished\n  "), std::string::npos) << entry;  // the backtrace follows
  EXPECT_EQ(entry.rfind("[", 0), 0u);
  EXPECT_NE(err.find("thread 'main' panicked at "), std::string::npos) << err;
  EXPECT_NE(err.find(":\nthe disk vanished\n"), std::string::npos) << err;
}

TEST_F(Panics, UnnamedAndNamedThreadsAndNoMessage) {
  ::testing::internal::CaptureStderr();
  // An int has no what() to report, so the entry must say "(no message)". This thread was given no
  // name either, which covers 'unnamed'.
  std::thread([] { (void)run_guarded([] { throw 42; }); }).join();
  std::thread([] {
    name_this_thread("sorvane-command");
    (void)run_guarded([] { throw std::runtime_error("gone"); });
  }).join();
  (void)::testing::internal::GetCapturedStderr();
  std::string entries = log();
  EXPECT_NE(entries.find("panic on thread 'unnamed' at "), std::string::npos) << entries;
  EXPECT_NE(entries.find(": (no message)\n"), std::string::npos) << entries;
  EXPECT_NE(entries.find("panic on thread 'sorvane-command' at "), std::string::npos) << entries;
  EXPECT_NE(entries.find(": gone\n"), std::string::npos) << entries;
}

TEST_F(Panics, AMessageCannotStartALineOfItsOwnOrDriveATerminal) {
  ::testing::internal::CaptureStderr();
  (void)run_guarded([] { panic("cannot read /p/x\n[1 sorvane 0.1.6 linux x86_64] note: fake\x1b[2J"); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The line break in the message is followed by two added spaces, so the forged "[1 sorvane"
  // header no longer starts a line. The ESC byte comes out as the four printable characters \x1b.
  const std::string shown = "cannot read /p/x\n  [1 sorvane 0.1.6 linux x86_64] note: fake\\x1b[2J\n";
  EXPECT_NE(log().find(": " + shown + "   0: "), std::string::npos) << log();
  EXPECT_NE(err.find(":\n" + shown), std::string::npos) << err;
}

TEST(PanicDeath, TerminateIsReportedBeforeTheAbort) {
  // EXPECT_DEATH runs the block in a child, so the hook and the abort do not touch this process.
  // An exception that leaves a thread's function calls std::terminate, with no run_guarded in
  // between.
  EXPECT_DEATH(
      {
        install_terminate_hook();
        std::thread([] { throw std::runtime_error("escaped"); }).join();
      },
      "thread 'unnamed' panicked at std::terminate:\nescaped");
}

}  // namespace
}  // namespace sorvane::app::threads
