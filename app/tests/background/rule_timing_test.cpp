/*
 * Checks when a cleanup rule is due and when it runs next, in UTC and across both Berlin clock
 * changes. A time is first broken down into local wall-clock fields; rule_due_time turns these and
 * the schedule into the latest slot and the one after it, and rule_is_due compares the slot with
 * the rule's last run. first_due_rule and next_rule_runs apply this to a list in which the first
 * rule of an id hides later ones. Each test sets TZ before any breakdown, since local_breakdown
 * depends on it.
 */
#include "background/rule_timing.h"

#include <stdlib.h>
#include <time.h>

#include <optional>

#include <gtest/gtest.h>

namespace sorvane::app::background {
namespace {

using state::Rule;
using state::Schedule;

// Sets TZ for the test's lifetime and puts the previous value back.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // An unset TZ is removed again rather than set to an empty string, which means something else;
  // tzset then makes the C library take up the change.
  ~TimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set before.
  std::optional<std::string> old_;
};

Rule rule(std::string every, int weekday, int hour, int minute, std::optional<std::int64_t> last_run,
          std::string id = "r") {
  Rule r;
  r.id = std::move(id);
  r.enabled = true;
  r.scopes = {"caches"};
  r.schedule = Schedule{std::move(every), static_cast<std::uint8_t>(weekday), static_cast<std::uint8_t>(hour),
                        static_cast<std::uint8_t>(minute)};
  r.last_run = last_run;
  return r;
}

// 2024-01-07 was a Sunday; 00:00 UTC.
constexpr std::int64_t kSunday = 1704585600;
constexpr std::int64_t H = 3600;
constexpr std::int64_t D = 86400;

TEST(RuleTiming, DueAndNextRunInUtc) {
  TimeZone tz("UTC");
  struct Case {
    const char* name;
    Rule rule;
    std::int64_t now;
    std::int64_t due;
    std::int64_t next;
    bool is_due;
  };
  const Rule daily3 = rule("daily", 0, 3, 0, kSunday - D + 3 * H);  // ran at yesterday's slot
  // A rule is due when its latest slot lies after its last run, so a run exactly at the slot
  // settles it and several missed days cost one run. A weekly slot also lapses: 23 hours late
  // still runs, 25 hours late does not. A null last run is not due. Hour 50 goes back one day, to
  // 02:00 on Monday, which is still ahead of now. Minute 60 carries the slot to 04:00, but the
  // rule is not due at 05:00.
  const Case cases[] = {
      {"daily before its slot", daily3, kSunday + 3 * H - 60, kSunday - D + 3 * H, kSunday + 3 * H, false},
      {"daily at the slot's second", daily3, kSunday + 3 * H, kSunday + 3 * H, kSunday + D + 3 * H, true},
      {"three missed daily slots run once", rule("daily", 0, 3, 0, kSunday - 3 * D), kSunday + 4 * H,
       kSunday + 3 * H, kSunday + D + 3 * H, true},
      {"ran since the slot", rule("daily", 0, 3, 0, kSunday + 3 * H), kSunday + 4 * H, kSunday + 3 * H,
       kSunday + D + 3 * H, false},
      {"weekly Sunday 03:00, 23 h late", rule("weekly", 0, 3, 0, kSunday - D), kSunday + 26 * H,
       kSunday + 3 * H, kSunday + 7 * D + 3 * H, true},
      {"weekly Sunday 03:00, 25 h late", rule("weekly", 0, 3, 0, kSunday - D), kSunday + 28 * H,
       kSunday + 3 * H, kSunday + 7 * D + 3 * H, false},
      {"weekday 7 is Sunday", rule("weekly", 7, 3, 0, kSunday - D), kSunday + 26 * H, kSunday + 3 * H,
       kSunday + 7 * D + 3 * H, true},
      {"weekly Saturday seen on Sunday", rule("weekly", 6, 3, 30, kSunday - 7 * D), kSunday + 2 * H,
       kSunday - D + 3 * H + 1800, kSunday + 6 * D + 3 * H + 1800, true},
      {"weekly Monday seen on Sunday", rule("weekly", 1, 0, 0, kSunday - 7 * D), kSunday + 2 * H,
       kSunday - 6 * D, kSunday + D, false},
      {"\"Weekly\" is daily", rule("Weekly", 3, 3, 0, kSunday - D), kSunday + 4 * H, kSunday + 3 * H,
       kSunday + D + 3 * H, true},
      {"null lastRun", rule("daily", 0, 3, 0, std::nullopt), kSunday + 4 * H, kSunday + 3 * H,
       kSunday + D + 3 * H, false},
      // 2024-01-07 02:59:00: an hour of 50 puts the slot ahead of now.
      {"hour 50", rule("daily", 0, 50, 0, kSunday - D), 1704596340, 1704679200, 1704765600, false},
      {"minute 60", rule("daily", 0, 3, 60, kSunday - D), kSunday + 5 * H, kSunday + 4 * H,
       kSunday + D + 4 * H, false},
  };
  for (const Case& c : cases) {
    LocalTime local = local_breakdown(c.now);
    DueTime t = rule_due_time(c.rule.schedule, c.now, local);
    EXPECT_EQ(t.due, c.due) << c.name;
    EXPECT_EQ(t.next(), c.next) << c.name;
    EXPECT_EQ(rule_is_due(c.rule, c.now, local), c.is_due) << c.name;
  }

  Rule off = daily3;
  off.enabled = false;
  Rule no_scopes = daily3;
  no_scopes.scopes.clear();
  LocalTime at4 = local_breakdown(kSunday + 4 * H);
  // The baseline: the same rule and time are due, so the two refusals below come from the switch
  // and the empty scopes alone.
  EXPECT_TRUE(rule_is_due(daily3, kSunday + 4 * H, at4));
  EXPECT_FALSE(rule_is_due(off, kSunday + 4 * H, at4));
  EXPECT_FALSE(rule_is_due(no_scopes, kSunday + 4 * H, at4));
}

TEST(RuleTiming, BerlinDaylightSavingDays) {
  TimeZone tz("Europe/Berlin");
  // 2024-03-31: 02:00 CET becomes 03:00 CEST at 01:00 UTC.
  const std::int64_t spring_change = 1711846800;
  // A daily 02:30 the clock skips runs at the first tick after the change.
  Rule skipped = rule("daily", 0, 2, 30, spring_change - D + 1800);  // ran yesterday at 02:30 CET
  EXPECT_FALSE(rule_is_due(skipped, spring_change - 60, local_breakdown(spring_change - 60)));
  // At the change local time jumps to 03:00, and the slot is found by going back the wall-clock
  // difference to 02:30. That is 1800 s before the change, later than yesterday's run, so the rule
  // is due.
  EXPECT_TRUE(rule_is_due(skipped, spring_change, local_breakdown(spring_change)));
  EXPECT_EQ(rule_due_time(skipped.schedule, spring_change, local_breakdown(spring_change)).due,
            spring_change - 1800);

  // 2024-10-27: 03:00 CEST becomes 02:00 CET at 01:00 UTC. A daily 01:00
  // runs at its time and once more right after the change.
  const std::int64_t autumn_change = 1729990800;
  // 23:00 UTC on the evening before, since summer time is two hours ahead.
  const std::int64_t first_run = autumn_change - 2 * H;  // 01:00 CEST
  Rule before = rule("daily", 0, 1, 0, first_run - D);
  EXPECT_TRUE(rule_is_due(before, first_run, local_breakdown(first_run)));
  before.last_run = first_run;
  EXPECT_FALSE(rule_is_due(before, autumn_change - 60, local_breakdown(autumn_change - 60)));
  LocalTime after = local_breakdown(autumn_change);
  EXPECT_EQ(after.hour, 2);
  // Local time is 02:00 again, so the slot is placed one hour back, at autumn_change - H. The
  // first run was at autumn_change - 2 * H, which is earlier, so the rule is due a second time.
  EXPECT_TRUE(rule_is_due(before, autumn_change, after));
  EXPECT_EQ(rule_due_time(before.schedule, autumn_change, after).next(), autumn_change + D - H);

  // The coming Sunday 03:00 local for the default rule, seen on a summer Wednesday.
  const std::int64_t wednesday_noon = 1719396000;  // 2024-06-26 12:00 CEST
  Rule weekly = rule("weekly", 0, 3, 0, std::nullopt, "default-caches");
  // The rule has no last run and so is not due, but its next time is listed all the same.
  EXPECT_EQ(next_rule_runs({weekly}, wednesday_noon, local_breakdown(wednesday_noon)),
            (std::map<std::string, std::int64_t>{{"default-caches", 1719709200}}));  // 2024-06-30 01:00 UTC
}

TEST(RuleTiming, OnlyTheFirstRuleOfAnIdCanBeDueAndIsListed) {
  TimeZone tz("UTC");
  const std::int64_t now = kSunday + 4 * H;
  LocalTime local = local_breakdown(now);
  Rule first = rule("daily", 0, 5, 0, kSunday - D + 5 * H, "twin");  // ran yesterday, not due yet today
  Rule second = rule("daily", 0, 3, 0, kSunday - D, "twin");   // due
  Rule other = rule("daily", 0, 2, 0, kSunday - D, "other");   // due
  // The second twin is due by itself, but the first one owns the id and is not due, so nothing is.
  EXPECT_EQ(first_due_rule({first, second}, now, local), nullptr);
  std::vector<Rule> rules{first, second, other};
  // Addresses are compared: the result points into the caller's vector and is valid as long as
  // that vector is unchanged.
  EXPECT_EQ(first_due_rule(rules, now, local), &rules[2]);
  std::vector<Rule> both_due{second, other};
  // List order decides, not the earlier slot: the 03:00 rule wins over the 02:00 one.
  EXPECT_EQ(first_due_rule(both_due, now, local), &both_due[0]);

  Rule off = rule("weekly", 2, 1, 0, std::nullopt, "off");
  off.enabled = false;
  off.scopes.clear();
  auto runs = next_rule_runs({first, second, other, off}, now, local);
  // Switched-off rules without scopes are listed too: Tuesday 01:00 is two days and one hour after
  // Sunday midnight. The twin shows the first rule's 05:00, not the second one's 03:00.
  EXPECT_EQ(runs, (std::map<std::string, std::int64_t>{
                      {"twin", kSunday + 5 * H}, {"other", kSunday + D + 2 * H}, {"off", kSunday + 2 * D + H}}));
  // Keys come out sorted because the runs are held in a std::map.
  EXPECT_EQ(rule_schedule_json(runs), R"({"off":1704762000,"other":1704679200,"twin":1704603600})");
  EXPECT_EQ(rule_schedule_json({}), "{}");
}

}  // namespace
}  // namespace sorvane::app::background
