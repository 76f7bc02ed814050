/*
 * Converts decimal text and doubles to 64-bit integers, and adds or multiplies with a ceiling. The
 * parsers and the double conversions answer nullopt for input that does not fit, while the
 * saturating pair settles for the largest uint64_t.
 */
#include "base/parse_int.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sorvane {

std::optional<std::uint64_t> parse_u64(std::string_view t) {
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> parse_i64(std::string_view t) {
  // from_chars reads the minus sign itself, so only the digits are checked apart from it and the
  // whole text is parsed below. That lets "-9223372036854775808" through, whose magnitude alone
  // would not fit.
  const bool neg = !t.empty() && t[0] == '-';
  const std::string_view digits = neg ? t.substr(1) : t;
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> u64_from_double(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // Truncating before the range test lets -0.5 become -0.0, which passes and gives 0.
  const double t = std::trunc(v);
  // 2^64 as a double; anything at or above it does not fit.
  if (t < 0.0 || t >= 18446744073709551616.0) return std::nullopt;
  return static_cast<std::uint64_t>(t);
}

std::optional<std::int64_t> i64_from_double(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double t = std::trunc(v);
  // Tested before the cast, because casting an out-of-range double is undefined.
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

}  // namespace sorvane
