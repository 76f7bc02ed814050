/*
 * Tests one disk check from measurement to its effects: the sample appended to disk.jsonl, the
 * trend event, the tray refresh and the low-space or drop notice. The fixture takes the real ports
 * and replaces the measurement, the clock and the tray refresh, so that each test sets time and
 * disk figures itself; events and notices are read back from the fake shell. Later tests cover
 * pruning, damaged lines and checks racing on one file.
 */
#include "background/disk_check.h"

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "background/disk_samples.h"
#include "fake_shell.h"
#include "fixture.h"

namespace sorvane::app::background {
namespace {

using sorvane::testing::TempDir;

constexpr std::int64_t kNow = 1700000000;
constexpr char kTitle[] = "Disk space is running low";

// Shared setup for the checks. The replaced ports capture this and read usage and now when they
// are called, so changing those members between checks is enough to move the clock or the disk.
class DiskCheckTest : public ::testing::Test {
 protected:
  DiskCheckTest() : state(dir.path(), "/home/user", onboarded(), false) {
    ports = disk_check_ports(shell, state);
    ports.measure = [this](const std::string& path) -> std::optional<DiskUsage> {
      measured_path = path;
      return usage;
    };
    ports.now = [this] { return now; };
    ports.refresh_tray = [this] { ++tray_refreshes; };
  }
  // Static because the constructor calls it while state is still being built. Without onboarded no
  // notice would be sent, and the notice tests would see nothing.
  static state::Settings onboarded() {
    state::Settings s = state::default_settings();
    s.onboarded = true;
    return s;
  }

  void check(std::int64_t at, std::uint64_t total, std::uint64_t free, bool after_cleanup = false) {
    now = at;
    usage = DiskUsage{total, free};
    check_disk(ports, after_cleanup);
  }
  std::string file() { return sorvane::testing::read_file(dir / "disk.jsonl"); }
  // Counts newlines, so a last line without one would not be counted.
  long lines() {
    std::string f = file();
    return std::count(f.begin(), f.end(), '\n');
  }
  // Checks the title of each notice on the way, so the tests only need to compare bodies.
  std::vector<std::string> bodies() {
    std::vector<std::string> out;
    for (auto& [title, body] : shell.notifications()) {
      EXPECT_EQ(title, kTitle);
      out.push_back(body);
    }
    return out;
  }
  std::vector<std::string> disk_events() {
    std::vector<std::string> out;
    for (const auto& e : shell.events())
      if (e.event == "sorv://disk") out.push_back(e.payload_json);
    return out;
  }

  // dir is declared before state because members are initialised in this order and state's
  // constructor takes dir.path().
  TempDir dir;
  FakeShell shell;
  state::AppState state;
  DiskCheckPorts ports;
  std::optional<DiskUsage> usage;
  std::string measured_path;
  std::int64_t now = 0;
  int tray_refreshes = 0;
};

TEST_F(DiskCheckTest, FirstCheckCreatesTheFileAndSendsTheTrend) {
  check(kNow, 1000, 400);
  EXPECT_EQ(measured_path, "/home/user");
  EXPECT_EQ(file(), "{\"ts\":1700000000,\"total\":1000,\"free\":400}\n");
  // Used is 1000 - 400 = 600, hence 60 percent. A single sample gives no rate, and its point
  // appears twice in the series.
  EXPECT_EQ(disk_events(),
            std::vector<std::string>{R"({"total":1000,"free":400,"usedPercent":60,"ratePerDay":null,)"
                                     R"("daysToFull":null,"series":[[1700000000,600],[1700000000,600]]})"});
  EXPECT_EQ(tray_refreshes, 1);
}

TEST_F(DiskCheckTest, AppendsEvery540SecondsAndAfterEveryCleanup) {
  check(kNow, 1000, 400);
  // One second short of the interval: the trend is sent but no line is written.
  check(kNow + 539, 1000, 400);
  EXPECT_EQ(lines(), 1);
  check(kNow + 540, 1000, 400);
  EXPECT_EQ(lines(), 2);
  // Only one second after the last sample, so it is the cleanup flag alone that gets this line
  // written.
  check(kNow + 541, 1000, 400, true);
  EXPECT_EQ(lines(), 3);
  EXPECT_EQ(disk_events().size(), 4u);  // every check sends the trend
}

TEST_F(DiskCheckTest, UnmeasurableVolumeDoesNothingAtAll) {
  usage.reset();
  now = kNow;
  check_disk(ports, false);
  EXPECT_EQ(file(), "");
  EXPECT_TRUE(shell.events().empty());
  EXPECT_EQ(tray_refreshes, 0);
}

TEST_F(DiskCheckTest, LowSpaceAndDropNotices) {
  struct Case {
    const char* name;
    std::uint64_t total;
    std::optional<DiskSample> before;  // the last stored sample
    std::uint64_t free;
    std::uint8_t percent;
    std::vector<std::string> bodies;
  };
  // The sizes keep the two rules apart. Of T5, 10% is exactly 50 GB, so one byte less is low. Of
  // T4 it is 40 GB, so about 50 GB free is not low and only the drop rule can speak.
  const std::uint64_t T5 = 500000000000, T4 = 400000000000;
  // The drop rule needs at least 5000000000 bytes lost and less than 50 GB left: 54999999999 -
  // 49999999999 just meets it, and one byte less does not. Minutes are truncated but at least 1,
  // so 179 s gives 2, while 30 s and a sample from the future give 1. The percentage is truncated
  // too: 9.99 reads as 9, although the free space rounds to 50.0 GB.
  const Case cases[] = {
      {"just below 10%", T5, {}, 49999999999, 10,
       {"50.0 GB free (9% of the disk). sorvane can show you what is safe to reclaim."}},
      {"exactly 10%", T5, {}, 50000000000, 10, {}},
      {"percent 0", T5, {}, 0, 0, {}},
      {"size 0", 0, {}, 0, 10, {}},
      {"drop of 5 GB in 10 minutes", T4, DiskSample{kNow - 600, T4, 54999999999}, 49999999999, 10,
       {"Free space dropped 5.0 GB in 10 minutes, 50.0 GB left."}},
      {"drop leaving 50 GB", T4, DiskSample{kNow - 600, T4, 55000000000}, 50000000000, 10, {}},
      {"drop just short of 5 GB", T4, DiskSample{kNow - 600, T4, 54999999998}, 49999999999, 10, {}},
      {"drop after 30 s", T4, DiskSample{kNow - 30, T4, 54999999999}, 49999999999, 10,
       {"Free space dropped 5.0 GB in 1 minutes, 50.0 GB left."}},
      {"drop after 179 s", T4, DiskSample{kNow - 179, T4, 54999999999}, 49999999999, 10,
       {"Free space dropped 5.0 GB in 2 minutes, 50.0 GB left."}},
      {"drop from a sample in the future", T4, DiskSample{kNow + 3000, T4, 54999999999}, 49999999999, 10,
       {"Free space dropped 5.0 GB in 1 minutes, 50.0 GB left."}},
      {"low and dropping: low wins", T5, DiskSample{kNow - 600, T5, 20000000000}, 10000000000, 10,
       {"10.0 GB free (2% of the disk). sorvane can show you what is safe to reclaim."}},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, shell and state; otherwise the six-hour pause after one
    // case's notice would silence the next.
    TempDir d;
    FakeShell sh;
    state::AppState st(d.path(), "/home/user", onboarded(), false);
    st.settings.alert_free_percent = c.percent;
    DiskCheckPorts p = disk_check_ports(sh, st);
    p.measure = [&](const std::string&) { return std::optional<DiskUsage>(DiskUsage{c.total, c.free}); };
    p.now = [] { return kNow; };
    if (c.before) d.write("disk.jsonl", write_disk_sample(*c.before) + "\n");
    check_disk(p, false);
    std::vector<std::string> got;
    for (auto& n : sh.notifications()) got.push_back(n.second);
    EXPECT_EQ(got, c.bodies) << c.name;
  }
}

TEST_F(DiskCheckTest, OneNoticeEverySixHoursAndNoneAfterCleanupOrWithAlertsOff) {
  const std::uint64_t T = 500000000000, low = 1000000000;
  check(kNow, T, low, true);  // after a cleanup: never
  EXPECT_TRUE(bodies().empty());
  // Same second as the check above, so the silent check after a cleanup did not start the six-hour
  // pause.
  check(kNow, T, low);
  EXPECT_EQ(bodies().size(), 1u);
  // 21600 s are six hours; this is one second too early.
  check(kNow + 21599, T, low);
  EXPECT_EQ(bodies().size(), 1u);
  check(kNow + 21600, T, low);
  EXPECT_EQ(bodies().size(), 2u);

  state.settings.alerts = false;
  // 28400 s after the last notice, so the pause is over and only the switched-off alerts keep it
  // quiet. The check at 80000 does the same for onboarded.
  check(kNow + 50000, T, low);
  state.settings.alerts = true;
  state.settings.onboarded = false;
  check(kNow + 80000, T, low);
  EXPECT_EQ(bodies().size(), 2u);
  // Six checks, six events and refreshes: what holds a notice back does not hold back the rest.
  EXPECT_EQ(disk_events().size(), 6u);
  EXPECT_EQ(tray_refreshes, 6);
}

TEST_F(DiskCheckTest, PruneKeepsTheYoungSamplesByteForByteAndDropsDamagedLines) {
  // 10368000 s are 120 days. A sample of exactly that age stays and one a second older goes.
  const std::int64_t old = kNow - 10368001;
  dir.write("disk.jsonl", write_disk_sample({old, 10, 5}) + "\n" +
                              "{\"free\":5,\"total\":10,\"ts\":1699999000,\"note\":1}\r\n"
                              "not json\n"
                              "{\"ts\":1699999001,\"x\":\"\xff\"}\n" +
                              write_disk_sample({kNow - 10368000, 10, 5}) + "\n");
  check(kNow, 10, 4);
  // The line with CRLF, swapped keys and an extra field survives unchanged, which shows that
  // pruning copies the stored bytes instead of writing the parsed sample anew.
  EXPECT_EQ(file(), "{\"free\":5,\"total\":10,\"ts\":1699999000,\"note\":1}\r\n" +
                        write_disk_sample({kNow - 10368000, 10, 5}) + "\n" + write_disk_sample({kNow, 10, 4}) +
                        "\n");
  // The temporary file must not be left behind after the rewrite.
  EXPECT_FALSE(std::ifstream(dir / "disk.jsonl.tmp").good());
}

// A line that is not UTF-8 (a sample torn inside a character by a full disk)
// once stopped the reading: the drop check compared with the sample before
// it, and the file was never pruned again.
TEST_F(DiskCheckTest, ADamagedLineHidesNoSampleAndGoesAtTheNextPrune) {
  constexpr std::uint64_t T = 400000000000;
  // \xc3 opens a two-byte character, but a newline follows. If reading stopped there, the
  // comparison would use the 100 GB sample and report a drop of 50.0 GB instead of 5.0.
  dir.write("disk.jsonl", write_disk_sample({kNow - 20000000, T, 100000000000}) + "\n" + "{\"ts\":1,\"x\":\"\xc3\n" +
                              write_disk_sample({kNow - 600, T, 54999999999}) + "\n");
  check(kNow, T, 49999999999);
  EXPECT_EQ(bodies(), (std::vector<std::string>{"Free space dropped 5.0 GB in 10 minutes, 50.0 GB left."}));
  EXPECT_EQ(file(), write_disk_sample({kNow - 600, T, 54999999999}) + "\n" + write_disk_sample({kNow, T, 49999999999}) + "\n");
}

TEST_F(DiskCheckTest, RacingChecksLoseNoLine) {
  // Repeated because a lost line depends on how the threads happen to interleave.
  for (int round = 0; round < 20; ++round) {
    // An expired first sample makes the first check of the round rewrite the file.
    dir.write("disk.jsonl", write_disk_sample({kNow - 20000000, 10, 5}) + "\n");
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([this, i] {
        // Each thread changes its own copy of the ports; assigning to the shared one would itself
        // be a data race. i is captured by value because the loop goes on changing it.
        DiskCheckPorts p = ports;
        p.measure = [](const std::string&) { return std::optional<DiskUsage>(DiskUsage{10, 4}); };
        p.now = [i] { return kNow + i; };
        // The cleanup flag makes each check append; without it, times only seconds apart would
        // fall inside the 540-second interval.
        check_disk(p, true);
      });
    for (auto& t : threads) t.join();
    std::vector<DiskSample> samples = read_disk_samples(dir.path());
    // The eight new samples and nothing else: the expired one is gone, and no append was lost to
    // the rewrite.
    ASSERT_EQ(samples.size(), 8u) << "round " << round;
  }
}

}  // namespace
}  // namespace sorvane::app::background
