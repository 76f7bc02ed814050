#include "background/clock.h"

#include <algorithm>
#include <thread>

#include "base/rfc3339.h"

namespace sorvane::app::background {

std::int64_t wall_secs() { return std::max<std::int64_t>(0, now_secs()); }

const Clock& system_clock() {
  // sleep_for restarts after a signal with the time that is left.
  static const Clock clock{
      wall_secs,
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::seconds span) { std::this_thread::sleep_for(span); },
  };
  return clock;
}

}  // namespace sorvane::app::background
