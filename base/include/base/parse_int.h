#pragma once
// Every number from outside (tool output, JSON, environment) is parsed here:
// no overflow, no undefined conversion from double.

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane {

// Plain decimal digits only (no sign, no spaces); nothing on overflow.
std::optional<std::uint64_t> parse_u64(std::string_view text);
// An optional leading "-" then decimal digits.
std::optional<std::int64_t> parse_i64(std::string_view text);

// A double converted to an integer when it is finite and in range after
// truncation toward zero; nothing otherwise.
std::optional<std::uint64_t> u64_from_double(double value);
std::optional<std::int64_t> i64_from_double(double value);

// a + b and a * b, saturating at the maximum instead of wrapping.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b);

}  // namespace sorvane
