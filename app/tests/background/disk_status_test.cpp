/*
 * Checks how a disk history and one current measurement become a fill rate, a days-to-full
 * estimate, a thinned series and finally JSON. Most tests hand built samples to fill_rate; the
 * JSON test also serializes statuses written out by hand, and the last one runs disk_status_now on
 * a temporary directory with a fake measurement. Samples hold free bytes while the rate and the
 * series speak of used bytes, so expected values are total minus free.
 */
#include "background/disk_status.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::app::background {
namespace {

using sorvane::testing::TempDir;

constexpr std::uint64_t kTotal = 1000000000000;

// Samples `step` seconds apart ending at `end`, used space growing by `per_day`.
std::vector<DiskSample> ramp(int count, std::int64_t end, std::int64_t step, double per_day) {
  std::vector<DiskSample> out;
  for (int i = 0; i < count; ++i) {
    // Oldest first, with the last sample exactly at `end` and 500 GB used. ramp(3, now, 10800,
    // 1e9) gives now-21600, now-10800 and now, with 499.75, 499.875 and 500 GB used.
    std::int64_t ts = end - (count - 1 - i) * step;
    auto used = static_cast<std::uint64_t>(500000000000.0 + per_day * static_cast<double>(ts - end) / 86400.0);
    out.push_back({ts, kTotal, kTotal - used});
  }
  return out;
}

TEST(FillRate, FitsOnlyThreeSamplesOverSixHoursOfTheLastWeek) {
  const std::int64_t now = 1700000000;
  DiskSample current{now, kTotal, kTotal - 500000000000};
  struct Case {
    const char* name;
    std::vector<DiskSample> history;
    bool rate;
  };
  std::vector<DiskSample> old_and_two = ramp(2, now, 3600, 1e9);
  // One second past the 604800 s window. Were it counted, there would be three samples over a week
  // and a rate; without it two remain, too few for a fit.
  old_and_two.insert(old_and_two.begin(), DiskSample{now - 604801, kTotal, kTotal});
  // Both limits are inclusive: 21600 s of span is enough and a sample exactly 604800 s old still
  // counts. The case with two samples a week apart also shows that `current` is not taken as the
  // third sample, though it is appended to the series.
  const Case cases[] = {
      {"3 over 21600 s", ramp(3, now, 10800, 1e9), true},
      {"3 over 21599 s", {{now - 21599, kTotal, 1}, {now - 100, kTotal, 1}, {now, kTotal, 1}}, false},
      {"2 a week apart", {{now - 600000, kTotal, 1}, {now, kTotal, 1}}, false},
      {"older than 7 days do not count", old_and_two, false},
      {"7 days exactly count", {{now - 604800, kTotal, 5}, {now - 1, kTotal, 5}, {now, kTotal, 5}}, true},
  };
  for (const Case& c : cases) {
    DiskStatus s = fill_rate(c.history, current);
    EXPECT_EQ(s.rate_per_day.has_value(), c.rate) << c.name;
    EXPECT_EQ(s.series.size(), c.history.size() + 1) << c.name;  // every sample reaches the series
  }
}

TEST(FillRate, DaysToFullOnlyAboveTwoHundredMegabytesADay) {
  // x = 0, 0.5, 1 day exactly, so the slopes are exact.
  auto three = [](std::int64_t rise) {
    // Free space drops by `rise` over one day, so used space grows by `rise` a day. A negative
    // `rise` makes free space grow instead.
    return std::vector<DiskSample>{{0, kTotal, 600000000000},
                                   {43200, kTotal, static_cast<std::uint64_t>(600000000000 - rise / 2)},
                                   {86400, kTotal, static_cast<std::uint64_t>(600000000000 - rise)}};
  };
  auto at_threshold = three(200000000);
  DiskStatus s = fill_rate(at_threshold, at_threshold.back());
  EXPECT_EQ(s.rate_per_day, 200000000.0);
  // The limit itself is excluded: exactly 200000000 bytes a day yields a rate but no estimate.
  EXPECT_FALSE(s.days_to_full);

  auto faster = three(400000000);
  s = fill_rate(faster, faster.back());
  EXPECT_EQ(s.rate_per_day, 400000000.0);
  // Free bytes of the current sample over the rate: 599.6 GB at 0.4 GB a day is 1499 days.
  EXPECT_EQ(s.days_to_full, 599600000000.0 / 400000000.0);

  auto falling = three(-400000000);
  s = fill_rate(falling, falling.back());
  EXPECT_EQ(s.rate_per_day, -400000000.0);
  EXPECT_FALSE(s.days_to_full);
}

TEST(FillRate, ThinsLongHistoriesAndAlwaysEndsWithTheCurrentPoint) {
  DiskSample current{5000000, 100, 40};
  struct Case {
    int samples;
    std::size_t points;
  };
  // Up to 399 samples are kept whole, plus the current point. From 400 on every second one stays:
  // 400 leaves 200 + 1 points, and 599 leaves indices 0 to 598, so 300 + 1.
  for (Case c : {Case{0, 1}, Case{399, 400}, Case{400, 201}, Case{599, 301}}) {
    std::vector<DiskSample> h;
    for (int i = 0; i < c.samples; ++i) h.push_back({i, 100, 100 - static_cast<std::uint64_t>(i % 100)});
    DiskStatus s = fill_rate(h, current);
    // Must stop the test on a mismatch, since back() and the index 199 below rely on the size.
    ASSERT_EQ(s.series.size(), c.points) << c.samples;
    EXPECT_EQ(s.series.back(), (std::pair<std::int64_t, std::uint64_t>{5000000, 60}));
    if (c.samples == 400) {
      // With a step of 2, point 199 is sample 398, whose timestamp equals its index.
      EXPECT_EQ(s.series[199].first, 398);
    }
  }
  // A history that already ends with the current sample shows it twice.
  DiskStatus s = fill_rate({current}, current);
  EXPECT_EQ(s.series, (std::vector<std::pair<std::int64_t, std::uint64_t>>{{5000000, 60}, {5000000, 60}}));
}

TEST(DiskStatusJson, SixKeysInOrderWithNullsAndShortestNumbers) {
  struct Case {
    DiskStatus status;
    const char* json;
  };
  // A total of 0 must give 0 percent and 0 used bytes, with neither a division by zero nor an
  // unsigned wrap from 0 - 5. The statuses written out by hand reach values a measurement would
  // hardly give; NaN and both infinities become null, because JSON has no spelling for them.
  const Case cases[] = {
      {fill_rate({}, {7, 1000, 250}),
       R"({"total":1000,"free":250,"usedPercent":75,"ratePerDay":null,"daysToFull":null,"series":[[7,750]]})"},
      {fill_rate({}, {7, 0, 5}),
       R"({"total":0,"free":5,"usedPercent":0,"ratePerDay":null,"daysToFull":null,"series":[[7,0]]})"},
      {fill_rate({}, {7, 3, 2}),
       R"({"total":3,"free":2,"usedPercent":33.333333333333336,"ratePerDay":null,"daysToFull":null,"series":[[7,1]]})"},
      {DiskStatus{1, 2, 0.1, -2.5e-7, 1e300, {{-1, 0}, {2, 3}}},
       R"({"total":1,"free":2,"usedPercent":0.1,"ratePerDay":-2.5e-7,"daysToFull":1e+300,"series":[[-1,0],[2,3]]})"},
      {DiskStatus{1, 2, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(), {}},
       R"({"total":1,"free":2,"usedPercent":null,"ratePerDay":null,"daysToFull":null,"series":[]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(serialize_disk_status(c.status), c.json);
}

TEST(DiskStatusNow, MeasuresReadsAndWritesNothing) {
  TempDir dir;
  std::string measured;
  MeasureFn measure = [&](const std::string& path) -> std::optional<DiskUsage> {
    measured = path;
    return DiskUsage{1000, 400};
  };
  auto s = disk_status_now("/home/u", dir.path(), 99, measure);
  ASSERT_TRUE(s);
  EXPECT_EQ(measured, "/home/u");
  EXPECT_EQ(serialize_disk_status(*s),
            R"({"total":1000,"free":400,"usedPercent":60,"ratePerDay":null,"daysToFull":null,"series":[[99,600]]})");
  // An empty read shows that taking the status stored no sample of its own.
  EXPECT_EQ(sorvane::testing::read_file(dir / "disk.jsonl"), "");

  dir.write("disk.jsonl", "{\"ts\":50,\"total\":1000,\"free\":500}\n");
  s = disk_status_now("/home/u", dir.path(), 99, measure);
  ASSERT_TRUE(s);
  // One stored sample plus the fresh measurement.
  EXPECT_EQ(s->series.size(), 2u);

  // Without a measurement there is no status at all, even though the history file has a sample.
  EXPECT_FALSE(disk_status_now("/home/u", dir.path(), 99, [](const std::string&) { return std::nullopt; }));
}

}  // namespace
}  // namespace sorvane::app::background
