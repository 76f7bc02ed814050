/*
 * Tables for the pieces that narrow findings down: glob matching, parsing of ages, idle days of a
 * finding and the strings a pattern is compared with. Mostly pure functions are called with the
 * current time passed in, so results don't depend on the clock. Limits of 64-bit numbers and text
 * that is not UTF-8 get rows of their own.
 */
#include <gtest/gtest.h>

#include <limits>

#include "sorvane/clean/select.h"

namespace sorvane::clean {
namespace {

TEST(GlobMatch, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // The pattern has to cover the whole text, case counts, and a star also runs across slashes.
  // "*.cache" against "x.cache.cache" needs backtracking: with the star as "x" text is left over,
  // so it has to grow to "x.cache".
  const Case cases[] = {
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"?", "", false},
      {"?", "a", true},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"*/node_modules", "/home/u/src/app/node_modules", true},
      {"*node_modules", "/x/node_modules/y", false},
      {"npm*", "npm-cache", true},
      {"NPM*", "npm-cache", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.cache", "x.cache.cache", true},
      {"pip", "pip", true},
      {"pip", "pipx", false},
      {"***", "abc", true},
      // A star faces a literal star in the text and still stands for any run.
      {"*", "**", true},
      {"*", "*abc", true},
      {"*.log", "*x.log", true},
      {"a*", "a*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
}

TEST(MatchesAny, EmptyPatternListPassesEverything) {
  EXPECT_TRUE(matches_any({}, {"x"}));
  EXPECT_FALSE(matches_any({"y*"}, {"x", "z"}));
  // One pattern fitting one candidate is enough: "q" fits neither, "z" fits the second.
  EXPECT_TRUE(matches_any({"q", "z"}, {"x", "z"}));
}

TEST(ParseAgeDays, Table) {
  const auto none = std::optional<std::uint64_t>{};
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string text;
    std::optional<std::uint64_t> days;
  };
  // A week is 7 days, a month 30 and a year 365; a bare number means days. Leading zeros never
  // count as overflow, but the product is checked: the largest 64-bit number passes as days and
  // gives nothing as weeks, since it would be multiplied by 7.
  const Case cases[] = {
      {"90d", 90},
      {"12w", 84},
      {"6mo", 180},
      {"1y", 365},
      {"30", 30},
      {"0", 0},
      {"007d", 7},
      {"  3 weeks ", 21},
      {"1Y", 365},
      {"2 Months", 60},
      {"1 day", 1},
      {"\xE2\x80\x83" "5d\xC2\xA0", 5},  // Unicode spaces around
      {"", none},
      {"   ", none},
      {"-5d", none},
      {"+5d", none},
      {"1.5w", none},
      {"5m", none},
      {"5 fortnights", none},
      {"d", none},
      {"99999999999999999999", none},
      {"000000000000000000000000099999999999999999999d", none},
      {"18446744073709551615d", max},
      {"18446744073709551615w", none},
      {"0000000000000000000000000000001y", 365},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_age_days(c.text), c.days) << "'" << c.text << "'";
}

Finding finding_with(Json idle, std::optional<std::int64_t> last_activity) {
  Finding f;
  f.id = std::string("x");
  f.path = std::string("/x");
  // A null idle leaves the key out instead of storing a null under it.
  if (!idle.is_null()) f.details["idle_days"] = idle;
  f.last_activity = last_activity;
  return f;
}

TEST(IdleDaysOf, Table) {
  const std::int64_t now = 1'700'000'000;
  const auto none = std::optional<std::uint64_t>{};
  struct Case {
    const char* what;
    Json idle;
    std::optional<std::int64_t> last;
    std::optional<std::uint64_t> days;
  };
  // An integer idle_days wins; anything else falls back to the last activity, rounded down to
  // whole days. 12.0 is a fraction by type, so 40 days and 5 seconds of inactivity give 40. For
  // the oldest time the distance is now + 2^63, which fits only in an unsigned number.
  const Case cases[] = {
      {"integer", 12, std::nullopt, 12},
      {"negative is zero", -3, std::nullopt, 0},
      {"integer wins over activity", 5, now - 100 * 86400, 5},
      {"fraction falls back to activity", 12.0, now - 40 * 86400 - 5, 40},
      {"string falls back", "12", now - 2 * 86400, 2},
      {"above i64 falls back", Json(std::numeric_limits<std::uint64_t>::max()), now - 86400, 1},
      {"i64 max kept", Json(std::numeric_limits<std::int64_t>::max()), std::nullopt,
       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
      {"just under a day", nullptr, now - 86399, 0},
      {"one second in the future", nullptr, now + 1, 0},
      {"oldest possible time", nullptr, std::numeric_limits<std::int64_t>::min(),
       (static_cast<std::uint64_t>(now) + (std::uint64_t{1} << 63)) / 86400},
      {"neither", nullptr, std::nullopt, none},
      {"fraction and no activity", 3.5, std::nullopt, none},
  };
  for (const auto& c : cases) EXPECT_EQ(idle_days_of(finding_with(c.idle, c.last), now), c.days) << c.what;
}

TEST(CandidatesOf, NameOnlyWhenAString) {
  Finding f;
  f.id = "npm:cache";
  f.kind = "npm";
  f.path = "/home/u/.npm/_cacache";
  // A number is left out of the candidates, whereas the empty string further down is kept. The
  // order is id, kind, path, name, then the last part of the path.
  f.details["name"] = 7;
  EXPECT_EQ(candidates_of(f), (std::vector<std::string>{"npm:cache", "npm", "/home/u/.npm/_cacache", "_cacache"}));
  f.details["name"] = "";
  EXPECT_EQ(candidates_of(f),
            (std::vector<std::string>{"npm:cache", "npm", "/home/u/.npm/_cacache", "", "_cacache"}));
  f.path = "/home/u/\xFF";
  f.details.erase("name");
  EXPECT_EQ(candidates_of(f),
            (std::vector<std::string>{"npm:cache", "npm", "/home/u/\xEF\xBF\xBD", "\xEF\xBF\xBD"}));
}

}  // namespace
}  // namespace sorvane::clean
