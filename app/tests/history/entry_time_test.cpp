/*
 * Checks the conversion of a log time to seconds since 1970 against one table, in which nullopt
 * means the text is refused.
 */
#include "history/entry_time.h"

#include <gtest/gtest.h>

#include "base/rfc3339.h"

namespace sorvane::app::history {
namespace {

constexpr std::int64_t kDay = 86400;

TEST(EntryTime, ConvertsTheLogsTimesAndItsLooserForms) {
  struct Case {
    const char* ts;
    std::optional<std::int64_t> secs;
  };
  // Base for the rows that shift the hour: 99 is 89 hours later than 10, "+1" is read as 1 and
  // lies 9 hours earlier, and "-1" lies 11 hours earlier.
  const std::int64_t jan1_10h = 1704103200;  // 2024-01-01T10:00:00Z
  // Fields are converted without range checks, so values too large or too small carry over into
  // the neighbouring unit. A sign may replace the first digit of a field, but it needs a digit
  // after it.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59Z", -1},
      {"2024-02-29T12:34:56Z", 1709210096},
      {"2024-01-01T10:00:00Z", jan1_10h},
      {"2024-01-01T10:00:00.123456Z", jan1_10h},   // a fraction is not looked at
      {"2024-01x01T10x00x00Z", jan1_10h},          // bytes 7, 13 and 16 are not checked
      {"2024-13-01T00:00:00Z", 1735689600},        // month 13 runs on into the next January
      {"2024-03-00T00:00:00Z", 1709164800},        // day 0 is the last of February
      {"2024-01-01T99:00:00Z", jan1_10h + 89 * 3600},
      {"2024-01-01T+1:00:00Z", jan1_10h - 9 * 3600},
      {"2024-01-01T-1:00:00Z", jan1_10h - 11 * 3600},
      {"+970-01-01T00:00:00Z", days_from_civil(970, 1, 1) * kDay},
      {"-001-03-01T00:00:00Z", days_from_civil(-1, 3, 1) * kDay},
      {"-400-01-01T00:00:00Z", days_from_civil(-400, 1, 1) * kDay},
      {"2024-01-01T10:00:00+01:00", std::nullopt},  // an offset instead of "Z"
      {"2024-01-01T10:00:00z", std::nullopt},
      {"2024-01-01T10:00:0Z", std::nullopt},  // 19 bytes
      {"2024-01-01 10:00:00Z", std::nullopt},
      {"2024/01-01T10:00:00Z", std::nullopt},
      {"20a4-01-01T10:00:00Z", std::nullopt},
      {"2024-01-01T1 :00:00Z", std::nullopt},
      {"2024-+-01T10:00:00Z", std::nullopt},
      {"2024-\xC3\xA9-01T10:00:00Z", std::nullopt},
      {"+-24-01-01T10:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_time_secs(c.ts), c.secs) << c.ts;
}

}  // namespace
}  // namespace sorvane::app::history
