// A failure that escapes one tick of the scheduler or one cycle of the disk
// monitor is a panic of the loop's thread, reported by the one failure
// reporter: the crash log's panic entry (where it was raised or caught, and
// a backtrace) and the report on stderr. The loop itself goes on.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <thread>

#include "background/scheduler.h"
#include "background/surge.h"
#include "crash_log.h"
#include "fixture.h"
#include "threads/panic.h"

namespace sorvane::app::background {
namespace {

struct Stop {};

// Runs `loop` on a thread named `thread` until its first pause, with the
// crash log's entries and stderr it wrote.
struct Reported {
  std::string entry;
  std::string err;
};

template <typename Ports, typename Loop>
Reported run_once(const std::string& thread, Ports ports, Loop loop) {
  sorvane::testing::TempDir dir;
  set_crash_log_path(dir.path() + "/logs/crash.log");
  const std::string log = *crash_log_path();  // another test may have set it first
  struct stat st {};
  const std::size_t before = stat(log.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  int pauses = 0;
  ports.clock.sleep = [&](std::chrono::seconds) {
    ++pauses;
    throw Stop{};
  };
  ::testing::internal::CaptureStderr();
  std::thread([&] {
    threads::name_this_thread(thread);
    try {
      loop(ports);
    } catch (const Stop&) {
    }
  }).join();
  Reported out{"", ::testing::internal::GetCapturedStderr()};
  out.entry = sorvane::testing::read_file(log).substr(before);
  EXPECT_EQ(pauses, 1) << "the loop went on to its pause";
  return out;
}

TEST(LoopFailure, ATickThatPanicsIsReportedWithItsOwnLocationAndStack) {
  SchedulerPorts ports;
  ports.clock.monotonic = [] { return std::chrono::steady_clock::time_point(); };
  ports.check_disk = [] { threads::panic("the disk check broke"); };
  const Reported r = run_once("sorvane-scheduler", ports, scheduler_loop);
  EXPECT_EQ(r.entry.rfind("[", 0), 0u) << r.entry;
  EXPECT_NE(r.entry.find("] panic on thread 'sorvane-scheduler' at "), std::string::npos) << r.entry;
  EXPECT_NE(r.entry.find("loop_failure_test.cpp:"), std::string::npos) << "where it was raised: " << r.entry;
  EXPECT_NE(r.entry.find(": the disk check broke\n   0: "), std::string::npos) << "a backtrace follows: " << r.entry;
  EXPECT_EQ(r.entry.find("(backtrace unavailable)"), std::string::npos);
  EXPECT_NE(r.err.find("thread 'sorvane-scheduler' panicked at "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("loop_failure_test.cpp:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(":\nthe disk check broke\n"), std::string::npos) << r.err;
}

TEST(LoopFailure, AnyOtherExceptionIsReportedWhereTheLoopCaughtIt) {
  FastFillPorts ports;
  ports.measure_home = []() -> std::optional<DiskUsage> { throw std::runtime_error("statvfs exploded"); };
  const Reported r = run_once("sorvane-disk-monitor", ports, disk_monitor_loop);
  EXPECT_NE(r.entry.find("] panic on thread 'sorvane-disk-monitor' at "), std::string::npos) << r.entry;
  EXPECT_NE(r.entry.find("surge.cpp:"), std::string::npos) << r.entry;
  EXPECT_NE(r.entry.find(": statvfs exploded\n   0: "), std::string::npos) << r.entry;
  EXPECT_NE(r.err.find("thread 'sorvane-disk-monitor' panicked at "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(":\nstatvfs exploded\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace sorvane::app::background
