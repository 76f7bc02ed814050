/*
 * Drives the background scheduler one tick at a time on a fake clock, with ports that log what
 * they were asked to do. A tick checks the disk when 600 s of monotonic time have passed, then, if
 * no gate is closed, runs one due rule or else an automatic scan. Wall time decides about rules
 * and scans, monotonic time about the disk check, so tests move the two separately. The fixture's
 * ports read its fields at call time, which lets a test change settings, gates or errors between
 * ticks. The last test runs scheduler_loop itself to see that a failing tick does not end it.
 */
#include "background/scheduler.h"

#include <gtest/gtest.h>

#include "fake_shell.h"

namespace sorvane::app::background {
namespace {

constexpr std::int64_t kSundayUtc = 1704585600;  // 2024-01-07 00:00 UTC
constexpr std::int64_t kHour = 3600;

state::Rule daily(std::string id, int hour) {
  state::Rule r;
  r.id = std::move(id);
  r.enabled = true;
  r.scopes = {"caches"};
  r.schedule = {"daily", 0, static_cast<std::uint8_t>(hour), 0};
  // Yesterday's slot is settled, so on that Sunday the rule becomes due at `hour`.
  r.last_run = kSundayUtc - 86400 + hour * kHour;  // ran at yesterday's slot
  return r;
}

// A scheduler on a fake clock whose every port records what it was asked.
class SchedulerTest : public ::testing::Test {
 public:
  SchedulerTest() {
    settings.onboarded = true;
    // Zero turns automatic scans off, so a test that wants them has to set the hours.
    settings.auto_scan_hours = 0;
    ports.clock.wall = [this] { return wall; };
    ports.clock.monotonic = [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(mono)); };
    // Day 0 of the Unix epoch was a Thursday, hence the + 4 with Sunday as 0: kSundayUtc is day
    // 19729, and 19733 is divisible by 7.
    ports.local = [](std::int64_t now) {  // UTC without touching TZ
      std::int64_t s = now % 86400;
      return LocalTime{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60),
                       static_cast<int>((now / 86400 + 4) % 7)};
    };
    ports.check_disk = [this] { log.push_back("check_disk"); };
    ports.settings = [this] { return settings; };
    ports.busy_free = [this] { return !busy; };
    ports.cli_known = [this] { return cli; };
    ports.example_data = [this] { return example; };
    ports.run_rule_now = [this](const std::string& id) -> Result<state::ActionRecord, std::string> {
      log.push_back("rule " + id);
      if (rule_error) return fail(*rule_error);
      state::ActionRecord r;
      r.freed_bytes = freed;
      return r;
    };
    ports.last_scanned_at = [this] { return last_scanned_at(last_scan ? &*last_scan : nullptr); };
    ports.last_auto_scan = [this] { return attempt; };
    ports.store_auto_scan = [this](std::int64_t at) {
      // The count of shell events at this moment reveals the order: the attempt must be stored
      // before the scan announces itself.
      log.push_back("attempt " + std::to_string(at) + " after " + std::to_string(shell.events().size()) + " events");
      attempt = at;
    };
    ports.run_scan = [this]() -> Result<nlohmann::json, std::string> {
      log.push_back("scan");
      if (scan_error) return fail(*scan_error);
      return nlohmann::json::object();
    };
    ports.shell = &shell;
  }

  // A tick at wall `w` and monotonic `m` seconds, then the pause's end.
  std::vector<std::string> tick(std::int64_t w, std::int64_t m) {
    wall = w;
    mono = m;
    // Cleared so that the result holds this tick alone; the shell's events and notifications keep
    // adding up over the whole test.
    log.clear();
    scheduler.tick(ports);
    // Part of each simulated round, so consecutive calls act like passes of the loop.
    scheduler.end_pass();
    return log;
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& e : shell.events()) out.push_back(e.event + " " + e.payload_json);
    return out;
  }

  FakeShell shell;
  SchedulerPorts ports;
  Scheduler scheduler;
  state::Settings settings = state::default_settings();
  bool busy = false, cli = true, example = false;
  std::optional<std::string> rule_error, scan_error;
  std::uint64_t freed = 0;
  std::optional<nlohmann::json> last_scan;
  std::int64_t attempt = 0, wall = 0, mono = 0;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(SchedulerTest, FirstTickOnlyChecksTheDiskThenOneDueRuleATick) {
  // "late" is not due at 04:00. Of the other two, "a" goes first because it comes first in the
  // list, though the slot of "b" is earlier.
  settings.rules = {daily("late", 5), daily("a", 3), daily("b", 2)};
  const std::int64_t t = kSundayUtc + 4 * kHour;
  EXPECT_EQ(tick(t, 1000), Log{"check_disk"});
  EXPECT_EQ(tick(t + 60, 1060), Log{"rule a"});
  freed = 1250000000;
  // The fake port does not stamp rules, so the test does; otherwise "a" would be due again and "b"
  // would have to wait.
  settings.rules[1].last_run = t + 60;
  EXPECT_EQ(tick(t + 120, 1120), Log{"rule b"});
  // Sizes are in decimal gigabytes with one digit: 1250000000 bytes is 1.25, shown as 1.2.
  EXPECT_EQ(shell.notifications(),
            (std::vector<std::pair<std::string, std::string>>{
                {"sorvane", "A scheduled cleanup freed 0.0 GB. Undo is in History."},
                {"sorvane", "A scheduled cleanup freed 1.2 GB. Undo is in History."}}));
  rule_error = "sorvane is busy (scan); try again when it finishes";
  // 600 s after the check at 1000 the disk is due again, and it comes before the rule. "b" was not
  // stamped and is therefore still due.
  EXPECT_EQ(tick(t + 180, 1600), (Log{"check_disk", "rule b"}));
  EXPECT_EQ(shell.notifications().back().second,
            "A scheduled cleanup didn't run: sorvane is busy (scan); try again when it finishes");
}

// Such a rule would only be refused, and a refusal leaves `lastRun` as it
// was: were it due, every tick would run and announce the refusal again.
TEST_F(SchedulerTest, ARuleThatNamesNoKnownScopeIsNeverDue) {
  settings.rules = {daily("none", 3), daily("hand-edited", 3), daily("a", 3)};
  settings.rules[0].scopes = {};
  settings.rules[1].scopes = {"Caches", "bogus"};
  const std::int64_t t = kSundayUtc + 4 * kHour;
  tick(t, 0);
  // Both unusable rules stand before "a" in the list, so this also shows that they do not block
  // the rules behind them.
  EXPECT_EQ(tick(t + 60, 60), Log{"rule a"});
  settings.rules[2].last_run = t + 60;
  EXPECT_EQ(tick(t + 120, 120), Log{});
}

TEST_F(SchedulerTest, GatesStopRulesAndScansButNeverTheDiskCheck) {
  settings.rules = {daily("a", 3)};
  settings.auto_scan_hours = 24;
  const std::int64_t t = kSundayUtc + 4 * kHour;
  // Uses up the first tick, which checks the disk and nothing else.
  tick(t, 0);
  struct Gate {
    const char* name;
    std::function<void(SchedulerTest&, bool)> set;
  };
  const Gate gates[] = {
      {"example data", [](SchedulerTest& s, bool on) { s.example = on; }},
      {"busy", [](SchedulerTest& s, bool on) { s.busy = on; }},
      {"no cli", [](SchedulerTest& s, bool on) { s.cli = !on; }},
      {"not onboarded", [](SchedulerTest& s, bool on) { s.settings.onboarded = !on; }},
  };
  std::int64_t m = 0;
  // Wall time stands still at a moment when both the rule and a scan are due, so the closed gate
  // is what holds them back. Monotonic time moves on 600 s for a disk check, and 599 s after that
  // check there is none.
  for (const Gate& g : gates) {
    g.set(*this, true);
    m += 600;
    EXPECT_EQ(tick(t, m), Log{"check_disk"}) << g.name;
    EXPECT_EQ(tick(t, m + 599), Log{}) << g.name;
    g.set(*this, false);
  }
  // With the gates open again the rule runs at once, which proves that it had been due throughout;
  // the scan yields to it.
  EXPECT_EQ(tick(t, m + 600), (Log{"check_disk", "rule a"}));
}

TEST_F(SchedulerTest, AutomaticScanStoresTheAttemptFirstAndWaitsItsHours) {
  settings.auto_scan_hours = 24;
  const std::int64_t t = kSundayUtc + 10 * kHour;
  tick(t, 0);
  scan_error = "sorvane is busy (reclaim); try again when it finishes";
  // No scan and no earlier attempt are known, so the age counts from 0 and is far beyond 24 hours.
  EXPECT_EQ(tick(t + 60, 60), (Log{"attempt " + std::to_string(t + 60) + " after 0 events", "scan"}));
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "sorv://scan-started null",
                          "sorv://error \"sorvane is busy (reclaim); try again when it finishes\""}));
  // The failed scan still counts as an attempt: one second short of 24 hours nothing starts, and
  // at exactly 24 hours the next one does. The two events it counts are the start and the error of
  // the first scan.
  EXPECT_EQ(tick(t + 60 + 24 * kHour - 1, 120), Log{});
  EXPECT_EQ(tick(t + 60 + 24 * kHour, 180), (Log{"attempt " + std::to_string(t + 60 + 24 * kHour) + " after 2 events", "scan"}));

  // A rule due in the same tick goes first; the scan waits for the next tick.
  attempt = 0;
  settings.rules = {daily("a", 3)};
  // The attempt was reset to 0, so a scan is due here as well, and its absence from the log shows
  // that the rule took the tick.
  EXPECT_EQ(tick(kSundayUtc + 86400 + 4 * kHour, 240), Log{"rule a"});
  settings.rules.clear();
  EXPECT_EQ(tick(kSundayUtc + 86400 + 4 * kHour + 60, 300).back(), "scan");
}

TEST_F(SchedulerTest, LastScanTimeIsASigned64BitIntegerOrZero) {
  struct Case {
    const char* name;
    std::optional<nlohmann::json> file;
    std::int64_t want;
  };
  // Values that are not whole numbers in the signed 64-bit range read as 0, the same as no scan.
  // 9223372036854775808 is 2^63, one more than fits.
  const Case cases[] = {
      {"missing", std::nullopt, 0},
      {"not an object", nlohmann::json::array({1}), 0},
      {"no member", nlohmann::json::object(), 0},
      {"integer", nlohmann::json{{"scannedAt", 1700000000}}, 1700000000},
      {"negative", nlohmann::json{{"scannedAt", -5}}, -5},
      {"fraction", nlohmann::json{{"scannedAt", 1700000000.5}}, 0},
      {"beyond signed 64-bit", nlohmann::json{{"scannedAt", 9223372036854775808u}}, 0},
      {"text", nlohmann::json{{"scannedAt", "1700000000"}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(last_scanned_at(c.file ? &*c.file : nullptr), c.want) << c.name;
}

TEST_F(SchedulerTest, ScanAgeComparesIn64Bits) {
  const std::int64_t t = kSundayUtc;
  tick(t, 0);
  // 1,193,047 hours is 4,294,969,200 s, which wraps to 1,904 s in 32 bits.
  settings.auto_scan_hours = 1193047;
  // The scan is 2060 s old at the next tick: more than the wrapped 1904 s but far less than the
  // real interval, so arithmetic in 32 bits would start a scan here.
  last_scan = nlohmann::json{{"scannedAt", t - 2000}};
  EXPECT_EQ(tick(t + 60, 60), Log{});
  // A scan dated in the future starts nothing until the clock passes it.
  settings.auto_scan_hours = 1;
  // The age is negative, about minus ten hours; taken as unsigned it would look huge and start a
  // scan.
  last_scan = nlohmann::json{{"scannedAt", t + 10 * kHour}};
  EXPECT_EQ(tick(t + 120, 120), Log{});
  // With no scan on record the age is as large as it gets, yet zero hours still means no automatic
  // scan.
  settings.auto_scan_hours = 0;
  last_scan.reset();
  EXPECT_EQ(tick(t + 180, 180), Log{});
}

TEST_F(SchedulerTest, AFailingTickEndsOnlyItself) {
  struct Stop {};
  int checks = 0, sleeps = 0;
  std::vector<std::string> failures;
  ports.check_disk = [&] {
    if (++checks == 1) throw std::runtime_error("disk check failed");
  };
  // Each pause moves the clock 600 s, so the disk check is due in all three ticks.
  ports.clock.monotonic = [&] { return std::chrono::steady_clock::time_point(std::chrono::seconds(600 * sleeps)); };
  ports.clock.sleep = [&](std::chrono::seconds s) {
    EXPECT_EQ(s.count(), 60);
    // Ends the otherwise endless loop. An exception from the pause leaves scheduler_loop, whereas
    // one from a tick goes to on_failure.
    if (++sleeps == 3) throw Stop{};
  };
  ports.on_failure = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      failures.push_back(ex.what());
    }
  };
  EXPECT_THROW(scheduler_loop(ports), Stop);
  // Three checks for three pauses: the tick that threw was followed by its normal pause and two
  // more ticks.
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(failures, std::vector<std::string>{"disk check failed"});
}

}  // namespace
}  // namespace sorvane::app::background
