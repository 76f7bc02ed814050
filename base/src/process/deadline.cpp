/*
 * Turns time limits into points on Clock, holding them between zero and kLongestLimit.
 */
#include "base/process/deadline.h"

#include <algorithm>

namespace sorvane::process {

Clock::time_point deadline_after(std::chrono::nanoseconds limit) {
  limit = std::clamp(limit, std::chrono::nanoseconds::zero(), kLongestLimit);
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
}

std::chrono::nanoseconds limit_from_secs(std::uint64_t secs) {
  // The cap is applied while still counting seconds, since converting a huge count to nanoseconds
  // would overflow.
  const auto longest = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(kLongestLimit).count());
  return std::chrono::seconds(static_cast<std::int64_t>(std::min(secs, longest)));
}

}  // namespace sorvane::process
