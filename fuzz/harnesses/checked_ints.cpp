// The checked integer readers: exact below the limit, nothing past it, never
// an undefined conversion from a double.
#include <cmath>
#include <cstring>
#include <limits>

#include "check.h"
#include "base/parse_int.h"

using namespace sorvane;

namespace {

// The value of the digits as a 128-bit number, or nothing once it passes
// `limit` (or when anything but a digit appears).
std::optional<unsigned __int128> digits(std::string_view s, unsigned __int128 limit) {
  if (s.empty()) return std::nullopt;
  unsigned __int128 v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > limit) return std::nullopt;
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::bytes(data, size);
  constexpr auto kU64 = std::numeric_limits<std::uint64_t>::max();
  constexpr auto kI64 = std::numeric_limits<std::int64_t>::max();

  const auto u = parse_u64(in);
  const auto want_u = digits(in, kU64);
  FUZZ_CHECK(u.has_value() == want_u.has_value());
  if (u) FUZZ_CHECK(*u == static_cast<std::uint64_t>(*want_u));

  const auto i = parse_i64(in);
  const bool negative = in.starts_with('-');
  const unsigned __int128 limit = negative ? static_cast<unsigned __int128>(kI64) + 1 : kI64;
  const auto want_i = digits(negative ? in.substr(1) : in, limit);
  FUZZ_CHECK(i.has_value() == want_i.has_value());
  if (i) {
    const auto magnitude = negative ? static_cast<unsigned __int128>(-static_cast<__int128>(*i))
                                    : static_cast<unsigned __int128>(*i);
    FUZZ_CHECK(magnitude == *want_i);
    FUZZ_CHECK((*i < 0) == (negative && *want_i != 0));
  }

  // Every 8 bytes as a double: in range after truncation, or nothing.
  for (std::size_t at = 0; at + sizeof(double) <= in.size(); at += sizeof(double)) {
    double d;
    std::memcpy(&d, in.data() + at, sizeof d);
    const long double t = std::isfinite(d) ? std::trunc(static_cast<long double>(d)) : 0;
    const auto ud = u64_from_double(d);
    FUZZ_CHECK(ud.has_value() == (std::isfinite(d) && t >= 0 && t <= static_cast<long double>(kU64)));
    if (ud) FUZZ_CHECK(static_cast<long double>(*ud) == t);
    const auto id = i64_from_double(d);
    FUZZ_CHECK(id.has_value() ==
               (std::isfinite(d) && t >= -static_cast<long double>(kI64) - 1 && t <= static_cast<long double>(kI64)));
    if (id) FUZZ_CHECK(static_cast<long double>(*id) == t);
  }

  // Saturating arithmetic on the first two words.
  if (in.size() >= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, in.data(), 8);
    std::memcpy(&b, in.data() + 8, 8);
    const unsigned __int128 sum = static_cast<unsigned __int128>(a) + b;
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    FUZZ_CHECK(saturating_add(a, b) == (sum > kU64 ? kU64 : static_cast<std::uint64_t>(sum)));
    FUZZ_CHECK(saturating_mul(a, b) == (product > kU64 ? kU64 : static_cast<std::uint64_t>(product)));
  }
  return 0;
}
