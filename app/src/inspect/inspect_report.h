#pragma once
// The reply of the `inspect` command: the largest entries directly below a
// scanned folder, with their allocated sizes, and its compact JSON form.
// Only twelve entries travel to the page; the rest become one sum.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvane::app::inspect {

struct InspectChild {
  std::string name;  // valid UTF-8 (bytes that were not are U+FFFD)
  std::uint64_t bytes = 0;
  bool dir = false;  // the entry itself; a link to a folder is not one
  bool operator==(const InspectChild&) const = default;
};

struct InspectReport {
  std::string path;  // as the request gave it
  std::vector<InspectChild> children;
  std::uint64_t total_children = 0;
  std::uint64_t other_bytes = 0;
  bool partial = false;  // the time limit cut the measuring short
};

inline constexpr std::size_t kShownChildren = 12;

// `bytes` descending, then `name` ascending in byte order.
void sort_children(std::vector<InspectChild>& children);

// Counts, sorts and cuts `children` to kShownChildren, summing the rest.
InspectReport make_report(std::string path, std::vector<InspectChild> children, bool partial);

// Keys in declared order: path, children (name, bytes, dir), totalChildren,
// otherBytes, partial.
nlohmann::ordered_json to_json(const InspectReport& report);

}  // namespace sorvane::app::inspect
