/*
 * Converts between calendar dates, whole seconds since 1970 and RFC 3339 text in UTC. The day
 * arithmetic starts its years in March, so the leap day falls at the end of a year, and works in
 * 400-year eras of 146097 days, after which the calendar repeats.
 */
#include "base/rfc3339.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace sorvane {

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division rounds toward zero, so negative years are shifted first: y = -1 gives era -1 and yoe
  // 399, not a negative yoe.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<std::int64_t>(y - era * 400);
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2024-03-01 era is 5, yoe 24 and doy 0, so doe is 8766 and the result is 730485 + 8766 -
  // 719468 = 19783.
  return era * 146097 + doe - 719468;
}

namespace {

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<std::int64_t>(z - era * 146097);
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

constexpr std::int64_t kMaxSecs = 253402300799;  // 9999-12-31T23:59:59Z

}  // namespace

std::optional<std::string> rfc3339_utc(std::int64_t t) {
  // Later years would need five digits.
  if (t < 0 || t > kMaxSecs) return std::nullopt;
  const std::int64_t days = t / 86400;
  const std::int64_t rem = t % 86400;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(rem / 3600), static_cast<long long>(rem / 60 % 60),
                static_cast<long long>(rem % 60));
  return std::string(buf);
}

std::optional<std::int64_t> whole_secs(double secs) {
  if (!std::isfinite(secs)) return std::nullopt;
  // floor also rounds down below zero: -0.5 gives -1, where a cast alone would give 0.
  const double f = std::floor(secs);
  // 2^62 is far beyond any calendar date yet exactly representable.
  if (f < -4611686018427387904.0 || f > 4611686018427387904.0) return std::nullopt;
  return static_cast<std::int64_t>(f);
}

std::int64_t now_secs() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace sorvane
