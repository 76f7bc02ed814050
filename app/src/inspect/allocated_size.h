#pragma once
// Measuring what a folder takes on disk, within a time limit, for the
// details dialog. The one place the desktop application measures by itself.
//
// Promises: symbolic links are counted with their own blocks and never
// entered; the walk is descriptor-relative (every folder is opened with
// O_NOFOLLOW relative to its parent's descriptor, every entry examined with
// fstatat), so a folder swapped for a link mid-walk is not followed; it stays
// on the device of the inspected path; a file with several hard links counts
// once per inspection; the walk keeps its own stack, so a deep tree costs
// heap, not thread stack. Open descriptors grow with the depth of the tree,
// not its width; a folder that cannot be opened counts for itself alone.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace sorvane::app::inspect {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::seconds kInspectLimit{2};

// State shared by every measurement of one inspection.
struct InspectWalk {
  MonotonicClock now = [] { return std::chrono::steady_clock::now(); };
  std::chrono::steady_clock::time_point deadline;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;  // (device, inode) of multi-link files counted
  std::uint64_t device = 0;
  bool partial = false;  // a measurement reached the deadline
};

// 512 × allocated blocks of `name` (relative to the open folder `dir_fd`, or
// to the working folder with AT_FDCWD) and everything below it. Checks the
// clock before every status query; at or past the deadline it sets
// `walk.partial` and returns what it has counted so far.
std::uint64_t allocated_size_until(InspectWalk& walk, int dir_fd, const std::string& name);

}  // namespace sorvane::app::inspect
