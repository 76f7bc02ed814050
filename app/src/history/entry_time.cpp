#include "history/entry_time.h"

namespace sorvane::app::history {

namespace {

// An optional sign, then one or more ASCII digits, and nothing else. Fields
// are at most four bytes, so the value cannot overflow.
std::optional<std::int64_t> signed_field(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// Days since 1970-01-01 of a proleptic Gregorian date, on a year that starts
// in March. Unlike the calendar helper in base it takes any signed month and
// day, which this reader lets through unchecked.
std::int64_t days_since_epoch(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t y = month < 3 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::int64_t> entry_time_secs(std::string_view ts) {
  if (ts.size() < 20 || ts[4] != '-' || ts[10] != 'T' || ts.back() != 'Z') return std::nullopt;
  const auto year = signed_field(ts.substr(0, 4));
  const auto month = signed_field(ts.substr(5, 2));
  const auto day = signed_field(ts.substr(8, 2));
  const auto hour = signed_field(ts.substr(11, 2));
  const auto minute = signed_field(ts.substr(14, 2));
  const auto second = signed_field(ts.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  return days_since_epoch(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace sorvane::app::history
