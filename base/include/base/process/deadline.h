#pragma once
// Time limits from outside (settings, environment) can be absurdly large.
// They are clamped here instead of overflowing the clock arithmetic.

#include <chrono>
#include <cstdint>

namespace sorvane::process {

using Clock = std::chrono::steady_clock;

// Longer than any run could last; anything above counts as this much.
inline constexpr std::chrono::nanoseconds kLongestLimit = std::chrono::hours(24 * 365 * 100);

// now + limit, with a negative limit taken as 0 and a huge one clamped.
Clock::time_point deadline_after(std::chrono::nanoseconds limit);

// Whole seconds as a duration, saturating instead of overflowing.
std::chrono::nanoseconds limit_from_secs(std::uint64_t secs);

}  // namespace sorvane::process
