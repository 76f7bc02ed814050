/*
 * Turns loosely written text into numbers: sizes such as "1.5 GB" into bytes, and dates with a
 * time into seconds. A time is first tried against a fixed layout and then, if that fails, split
 * into fields that may run past their usual range. Both ways refuse a negative result. The wider
 * day count here carries odd months and days over and clamps instead of overflowing, which the
 * second way relies on.
 */
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "base/parse_int.h"
#include "base/rfc3339.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {

namespace {

// Keeps empty pieces: "a--b" gives three parts and an empty text gives one. The pieces are views
// into the input and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::vector<std::string_view> split_blank(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_ascii_space(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !is_ascii_space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// An optional sign, then digits.
std::optional<std::int64_t> signed_field(std::string_view t) {
  // parse_i64 gets the text without its plus sign, so "+-5" has to be refused here or it would
  // pass as -5.
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && t.front() == '-') return std::nullopt;
  }
  return parse_i64(t);
}

// Reads exactly n digits at a fixed position, and fails when the text is too short or holds
// anything else there.
std::optional<unsigned> fixed_digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return std::nullopt;
  unsigned v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return v;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned month_days(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Needs m from 1 to 12; rfc3339_lenient tests the month earlier in the same condition, so a bad
  // one never reaches the table.
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// "YYYY-MM-DD", "T" or one space, "HH:MM:SS", optional fraction, optional "Z".
std::optional<std::int64_t> rfc3339_lenient(std::string_view s) {
  const auto y = fixed_digits(s, 0, 4), mo = fixed_digits(s, 5, 2), d = fixed_digits(s, 8, 2);
  const auto h = fixed_digits(s, 11, 2), mi = fixed_digits(s, 14, 2), se = fixed_digits(s, 17, 2);
  // The digit checks come first for a reason: once the seconds field exists the text has at least
  // 19 characters, so the separator positions can be indexed.
  if (!y || !mo || !d || !h || !mi || !se || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    const std::size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) ++i;
  if (i != s.size()) return std::nullopt;
  // Second 60 is let through for leap seconds and simply counts as the next second.
  if (*mo < 1 || *mo > 12 || *d < 1 || *d > month_days(*y, *mo) || *h > 23 || *mi > 59 || *se > 60)
    return std::nullopt;
  const std::int64_t secs = sorvane::days_from_civil(*y, *mo, *d) * 86400 + *h * 3600 + *mi * 60 + *se;
  if (secs < 0) return std::nullopt;
  return secs;
}

}  // namespace

// Accepts any month and day number and carries the excess. Month 14 of 2023 is February 2024,
// month 0 is December of the year before, and day 30 of February 2024 is 1 March.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Beyond this many years no day count times 86,400 fits in 64 bits, so a
  // clamped year still reads as out of range to every caller.
  constexpr __int128 kYearLimit = 10'000'000'000'000;
  // 128 bits, because an extreme year plus the carried years, or an extreme day, would overflow 64
  // bits.
  const __int128 m0 = static_cast<__int128>(month) - 1;
  __int128 carry = m0 / 12, rem = m0 % 12;
  // C++ division rounds toward zero: month 0 gives carry 0 and remainder -1, which becomes
  // remainder 11 with carry -1.
  if (rem < 0) {
    rem += 12;
    carry -= 1;
  }
  __int128 y = static_cast<__int128>(year) + carry;
  if (y > kYearLimit) y = kYearLimit;
  if (y < -kYearLimit) y = -kYearLimit;
  const __int128 days = static_cast<__int128>(sorvane::days_from_civil(static_cast<std::int64_t>(y),
                                                                       static_cast<unsigned>(rem + 1), 1)) +
                        (static_cast<__int128>(day) - 1);
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
  constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(days > kMax ? kMax : days < kMin ? kMin : days);
}

// Units are decimal and their case is ignored, so "1.5 GB" is 1,500,000,000. No unit means bytes.
// An unknown unit such as "KiB" and a leading sign both give nullopt.
std::optional<std::uint64_t> parse_human_bytes(std::string_view text) {
  text = trim_ascii(text);
  std::size_t n = 0;
  while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
  const std::string_view number = text.substr(0, n);
  std::string unit(trim_ascii(text.substr(n)));
  for (char& c : unit)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  double value = 0;
  if (number.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The whole number must be used up: "1.2.3" stops after "1.2" and is refused.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;

  double mult;
  if (unit.empty() || unit == "b") mult = 1;
  else if (unit == "kb") mult = 1e3;
  else if (unit == "mb") mult = 1e6;
  else if (unit == "gb") mult = 1e9;
  else if (unit == "tb") mult = 1e12;
  else if (unit == "pb") mult = 1e15;
  else return std::nullopt;

  const double bytes = std::round(value * mult);
  if (std::isnan(bytes) || bytes <= 0) return 0;
  // A size too big for 64 bits is still a size, so it becomes the maximum instead of a failure.
  return u64_from_double(bytes).value_or(std::numeric_limits<std::uint64_t>::max());
}

// Text the fixed layout refuses gets a second chance as date, clock and optional offset, such as
// "2024-01-02 03:04:05.6 +0200 CEST". Words after the offset are ignored, and fractions of a
// second are cut off. Fields are not range-checked here, so "2024-02-30 00:00:00" reads as 1
// March.
std::optional<std::int64_t> parse_timestamp(std::string_view text) {
  text = trim_ascii(text);
  if (auto t = rfc3339_lenient(text)) return t;

  const auto parts = split_blank(text);
  if (parts.size() < 2) return std::nullopt;
  const std::string_view offset = parts.size() > 2 ? parts[2] : std::string_view("+0000");

  const auto date = split(parts[0], '-');
  if (date.size() < 3) return std::nullopt;
  const auto year = signed_field(date[0]), month = signed_field(date[1]), day = signed_field(date[2]);
  if (!year || !month || !day) return std::nullopt;

  const auto clock = split(parts[1].substr(0, parts[1].find('.')), ':');
  if (clock.size() < 3) return std::nullopt;
  const auto hour = signed_field(clock[0]), minute = signed_field(clock[1]), second = signed_field(clock[2]);
  if (!hour || !minute || !second) return std::nullopt;

  __int128 adjust = 0;
  int sign = 1;
  std::string digits;
  if (!offset.empty() && offset.front() == '-') {
    sign = -1;
    digits = offset.substr(1);
  } else if (!offset.empty() && offset.front() == '+') {
    digits = offset.substr(1);
  } else {
    digits = "0000";
  }
  std::erase(digits, ':');
  if (digits.size() == 4) {
    const auto oh = signed_field(std::string_view(digits).substr(0, 2));
    const auto om = signed_field(std::string_view(digits).substr(2, 2));
    if (!oh || !om) return std::nullopt;
    // The offset is subtracted to reach UTC: 12:00 at "+0200" gives an adjustment of -7200
    // seconds, so 10:00. An offset that does not have four digits once colons are removed adjusts
    // nothing.
    adjust = -static_cast<__int128>(sign) * (static_cast<__int128>(*oh) * 3600 + *om * 60);
  }

  const __int128 total = static_cast<__int128>(days_from_civil(*year, *month, *day)) * 86400 +
                         static_cast<__int128>(*hour) * 3600 + static_cast<__int128>(*minute) * 60 +
                         *second + adjust;
  if (total < 0 || total > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return static_cast<std::int64_t>(total);
}

}  // namespace sorvane::system
