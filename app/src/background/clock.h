#pragma once
// The clocks the background tasks run on, as one seam: the wall clock in
// whole Unix seconds, the monotonic clock, and a sleep on the monotonic
// clock. `system_clock()` is the real one; tests hand in their own so that
// nothing sleeps and every tick sees the time the test chose.

#include <chrono>
#include <cstdint>
#include <functional>

namespace sorvane::app::background {

struct Clock {
  std::function<std::int64_t()> wall;  // whole Unix seconds, 0 before 1970
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  std::function<void(std::chrono::seconds)> sleep;  // the whole span, even when interrupted
};

// The wall clock in whole Unix seconds; 0 when it reads before 1970.
std::int64_t wall_secs();

const Clock& system_clock();

}  // namespace sorvane::app::background
