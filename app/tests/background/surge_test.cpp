/*
 * Checks how a filling disk is recognised, put into words and acted on. The first tests call
 * detect_surge, fast_fill_notice and serialize_surge directly with made-up values. The later ones
 * drive FastFillMonitor on a fake clock and volume: a cycle measures the disk, swaps the surge it
 * found into a slot and sends events or notices to FakeShell, where the tests look for them. The
 * monitor keeps its sample window between cycles, so the calls within a test must go forward in
 * time.
 */
#include "background/surge.h"

#include <gtest/gtest.h>

#include "fake_shell.h"

namespace sorvane::app::background {
namespace {

constexpr std::uint64_t kTotal = 1000000000000;

// Samples at the given times, used space growing `rate` bytes a second, the
// last one leaving `last_free`.
std::vector<DiskSample> filling(std::vector<std::int64_t> times, double rate, std::uint64_t last_free) {
  std::vector<DiskSample> out;
  for (std::int64_t t : times) {
    // Works back from the last sample: times 0, 20, 40 at 1e9 bytes a second with 1e11 left give
    // 140, 120 and 100 GB free. The last time must be the greatest, since a negative difference
    // has no unsigned value.
    auto behind = static_cast<std::uint64_t>(rate * static_cast<double>(times.back() - t));
    out.push_back({t, kTotal, last_free + behind});
  }
  return out;
}

// The rate is 1 GB a second throughout, far above the threshold, so only the count and times of
// the samples decide. A span of 38 s is too short and 40 s is enough; 60 s covered by two samples
// is not. A sample exactly 180 s old still counts.
TEST(DetectSurge, NeedsThreeSamplesOverFortySecondsOfTheLastThreeMinutes) {
  EXPECT_FALSE(detect_surge({}));
  EXPECT_FALSE(detect_surge(filling({0, 19, 38}, 1e9, 1e11)));
  EXPECT_TRUE(detect_surge(filling({0, 20, 40}, 1e9, 1e11)));
  EXPECT_FALSE(detect_surge(filling({0, 60}, 1e9, 1e11)));
  // The first sample lies 181 s before the last: only two remain to fit.
  EXPECT_FALSE(detect_surge(filling({0, 161, 181}, 1e9, 1e11)));
  EXPECT_TRUE(detect_surge(filling({0, 160, 180}, 1e9, 1e11)));
}

TEST(DetectSurge, ThresholdIsFifteenMegabytesASecond) {
  // x = 0, 20, 40: the slopes are exact.
  auto three = [](std::uint64_t step) {
    // Free space falls by `step` every 20 s, so the rate is step / 20. A step of 300,000,000 gives
    // exactly 15,000,000 bytes a second, which already is a surge.
    return std::vector<DiskSample>{{0, kTotal, kTotal}, {20, kTotal, kTotal - step}, {40, kTotal, kTotal - 2 * step}};
  };
  auto at = detect_surge(three(300000000));
  ASSERT_TRUE(at);
  EXPECT_EQ(at->rate_per_sec, 15000000.0);
  EXPECT_EQ(at->free, kTotal - 600000000);
  // 999.4 GB at 15 MB/s last about 1,110 minutes. detect_surge reports a surge however far away
  // the full disk is; the one-hour limit applies to notices only.
  EXPECT_EQ(at->minutes_to_full, static_cast<double>(kTotal - 600000000) / 15000000.0 / 60.0);
  EXPECT_FALSE(detect_surge(three(299999998)));  // 14,999,999.9 bytes/s
  // Shrinking usage is never a surge.
  EXPECT_FALSE(detect_surge({{0, kTotal, 1}, {20, kTotal, 300000001}, {40, kTotal, 600000001}}));
}

TEST(SurgeText, JsonAndNoticeAsTheUserSeesThem) {
  Surge s{31000000, 26e9 / 31e6 / 60, 26000000000};
  EXPECT_NEAR(s.minutes_to_full, 13.98, 0.01);
  // 31 MB/s times 60 is 1.86 GB a minute, shown as 1.9, and 13.98 minutes become 14. A GB is 10^9
  // bytes here.
  EXPECT_EQ(fast_fill_notice(s), "At this rate the disk is full in ~14 min: 1.9 GB/min, 26.0 GB left.");
  EXPECT_EQ(fast_fill_notice({1e9, 0.3, 18000000000}),
            "At this rate the disk is full in ~1 min: 60.0 GB/min, 18.0 GB left.");
  // A half rounds up to 3, where `%.0f` would print 2. In the notice before, 0.3 minutes are
  // raised to 1 instead of showing as 0.
  EXPECT_EQ(fast_fill_notice({1e9, 2.5, 0}), "At this rate the disk is full in ~3 min: 60.0 GB/min, 0.0 GB left.");
  EXPECT_EQ(serialize_surge(Surge{15000000, 0.5, 7}), R"({"ratePerSec":15000000,"minutesToFull":0.5,"free":7})");
  EXPECT_EQ(serialize_surge(Surge{31000000, 26e9 / 31e6 / 60, 26000000000}),
            R"({"ratePerSec":31000000,"minutesToFull":13.978494623655914,"free":26000000000})");
  // 1e308 * 10 overflows to infinity, which JSON cannot express, so the rate is written as null.
  EXPECT_EQ(serialize_surge(Surge{1e308 * 10, 0, 7}), R"({"ratePerSec":null,"minutesToFull":0,"free":7})");
  EXPECT_EQ(serialize_surge(std::nullopt), "null");
}

// A monitor on a fake clock and a scripted volume; times are seconds after kStart.
constexpr std::int64_t kStart = 1700000000;

class MonitorTest : public ::testing::Test {
 protected:
  // The callbacks read the fixture's fields when they are called, not here, so a test can change
  // `allowed` or the free space between cycles and the next cycle sees it.
  MonitorTest() {
    ports.measure_home = [this]() -> std::optional<DiskUsage> {
      if (!free_now) return std::nullopt;
      return DiskUsage{kTotal, *free_now};
    };
    // Hands back the value it replaces, from which the caller can tell a surge that has just ended
    // from one that never was.
    ports.swap_surge = [this](std::optional<Surge> v) {
      auto old = slot;
      slot = v;
      return old;
    };
    ports.notices_allowed = [this] { return allowed; };
    ports.shell = &shell;
    ports.clock.wall = [this] { return now; };
  }

  // One cycle at `t` with `free` bytes free; returns the pause it chose.
  int cycle_at(std::int64_t t, std::optional<std::uint64_t> free) {
    now = kStart + t;
    free_now = free;
    monitor.cycle(ports);
    return static_cast<int>(monitor.pause().count());
  }
  std::vector<std::string> surge_payloads() {
    std::vector<std::string> out;
    for (const auto& e : shell.events())
      if (e.event == "sorv://surge") out.push_back(e.payload_json);
    return out;
  }

  FakeShell shell;
  FastFillPorts ports;
  FastFillMonitor monitor;
  std::optional<Surge> slot;
  std::optional<std::uint64_t> free_now;
  std::int64_t now = 0;
  bool allowed = true;
};

TEST_F(MonitorTest, SteadyFillIsReportedOnTheThirdSampleEightySecondsIn) {
  const std::uint64_t start = 100000000000;
  EXPECT_EQ(cycle_at(1000, start), 60);
  EXPECT_EQ(cycle_at(1060, start - 1200000000), 20);  // a drop of 1.2 GB
  EXPECT_TRUE(surge_payloads().empty());
  // 1.2 GB in 60 s and 0.4 GB in 20 s are both 20 MB/s, and the third sample lets detect_surge
  // answer. The pause stays at 20 although this drop is below 500 MB, so the last drop alone does
  // not decide it.
  EXPECT_EQ(cycle_at(1080, start - 1600000000), 20);
  ASSERT_TRUE(slot);
  EXPECT_NEAR(slot->rate_per_sec, 20000000, 1);
  EXPECT_EQ(surge_payloads(), std::vector<std::string>{serialize_surge(slot)});
  // 98.4 GB at 20 MB/s is 82 minutes away: no notice yet.
  EXPECT_TRUE(shell.notifications().empty());
}

TEST_F(MonitorTest, PauseFollowsTheLastDrop) {
  const std::uint64_t start = 100000000000;
  cycle_at(0, start);
  // A drop of 500,000,000 bytes is enough for the short pause; one byte less in the next cycle
  // brings back 60 s. Both together are about 8.3 MB/s over 120 s, too slow for a surge.
  EXPECT_EQ(cycle_at(60, start - 500000000), 20);
  EXPECT_EQ(cycle_at(120, start - 500000000 - 499999999), 60);
  EXPECT_FALSE(slot);
  EXPECT_EQ(cycle_at(180, std::nullopt), 60);  // unmeasurable: no sample, pause from the window
  EXPECT_EQ(monitor.window().size(), 3u);
  cycle_at(600, start);  // everything older than 360 s leaves the window
  EXPECT_EQ(monitor.window().size(), 1u);
}

TEST_F(MonitorTest, NoticeWithinTheHourAtMostEveryFifteenMinutes) {
  // 15 MB/s exactly with 54 GB left: 60.0 minutes.
  std::uint64_t f = 54000000000;
  cycle_at(0, f + 600000000);
  cycle_at(20, f + 300000000);
  cycle_at(40, f);
  ASSERT_TRUE(slot);
  // 54 GB at 15 MB/s last 3,600 s, so this case sits exactly on the one-hour limit and shows that
  // it is included.
  EXPECT_EQ(slot->minutes_to_full, 60.0);
  ASSERT_EQ(shell.notifications().size(), 1u);
  EXPECT_EQ(shell.notifications()[0].first, "Your disk is filling fast");
  EXPECT_EQ(shell.notifications()[0].second,
            "At this rate the disk is full in ~60 min: 0.9 GB/min, 54.0 GB left.");

  // The surge goes on for 900 s: the next notice comes at 900 s, not before.
  std::int64_t t = 40;
  // The last pass runs at t = 920, which is 880 s after the notice at 40. The cycle at 940 is
  // exactly 900 s after it and may notify again.
  while (t + 20 < 940) {
    t += 20;
    f -= 300000000;
    cycle_at(t, f);
  }
  EXPECT_EQ(shell.notifications().size(), 1u);
  cycle_at(940, f - 300000000);
  EXPECT_EQ(shell.notifications().size(), 2u);
}

TEST_F(MonitorTest, BeyondTheHourOrWithAlertsOffOnlyTheEventGoesOut) {
  std::uint64_t f = 54360000000;  // 60.4 minutes at 15 MB/s
  cycle_at(0, f + 600000000);
  cycle_at(20, f + 300000000);
  cycle_at(40, f);
  ASSERT_TRUE(slot);
  // 60.4 minutes would also be printed as ~60, so the limit has to be applied before rounding.
  EXPECT_NEAR(slot->minutes_to_full, 60.4, 1e-9);
  EXPECT_EQ(surge_payloads().size(), 1u);
  EXPECT_TRUE(shell.notifications().empty());

  allowed = false;
  cycle_at(60, 1000000000);  // a plunge: minutes away, but alerts are off
  EXPECT_EQ(surge_payloads().size(), 2u);
  EXPECT_TRUE(shell.notifications().empty());
}

TEST_F(MonitorTest, TheEndOfASurgeIsAnnouncedOnceWithNull) {
  std::uint64_t f = 50000000000;
  cycle_at(0, f + 2000000000);
  cycle_at(20, f + 1000000000);
  cycle_at(40, f);
  ASSERT_TRUE(slot);
  // Usage is flat from here on. By 220 only the samples from 40 s onwards lie within the last
  // three minutes, all with the same free space, so the rate is zero.
  cycle_at(100, f);
  cycle_at(160, f);
  cycle_at(220, f);
  EXPECT_FALSE(slot);
  auto payloads = surge_payloads();
  ASSERT_GE(payloads.size(), 2u);
  EXPECT_EQ(payloads.back(), "null");
  EXPECT_EQ(std::count(payloads.begin(), payloads.end(), "null"), 1);
}

TEST_F(MonitorTest, LoopOutlivesAFailingCycle) {
  // Thrown from the sleep as the way out of the loop, which must let it through. It is not a
  // std::exception, so it cannot be mistaken for a failed cycle.
  struct Stop {};
  int cycles = 0;
  std::vector<std::string> failures;
  std::vector<int> pauses;
  ports.measure_home = [&]() -> std::optional<DiskUsage> {
    if (++cycles == 1) throw std::runtime_error("statvfs exploded");
    return DiskUsage{kTotal, 1};
  };
  ports.on_failure = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      failures.push_back(ex.what());
    }
  };
  ports.clock.sleep = [&](std::chrono::seconds s) {
    pauses.push_back(static_cast<int>(s.count()));
    // Three cycles against three pauses show that a sleep follows each cycle, the failed one
    // included.
    if (pauses.size() == 3) throw Stop{};
  };
  EXPECT_THROW(disk_monitor_loop(ports), Stop);
  EXPECT_EQ(cycles, 3);
  EXPECT_EQ(failures, std::vector<std::string>{"statvfs exploded"});
  // The clock stands still and both good measurements show 1 byte free, so there is no drop to
  // shorten the pause.
  EXPECT_EQ(pauses, (std::vector<int>{60, 60, 60}));
}

}  // namespace
}  // namespace sorvane::app::background
