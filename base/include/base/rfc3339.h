#pragma once
// Times are whole Unix seconds in int64_t. Outside data never becomes a
// nanosecond time_point, which would overflow after 2262.

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane {

// Days since 1970-01-01 of a proleptic Gregorian date (negative before).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, or nothing outside 1970-01-01T00:00:00Z ..
// 9999-12-31T23:59:59Z, where the caller writes null instead.
std::optional<std::string> rfc3339_utc(std::int64_t unix_secs);

// Seconds since the epoch of a double, rounded down; nothing when not finite
// or out of range. Fractions are dropped, never rounded up.
std::optional<std::int64_t> whole_secs(double secs);

// The current time in whole Unix seconds.
std::int64_t now_secs();

}  // namespace sorvane
