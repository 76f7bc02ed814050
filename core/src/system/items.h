#pragma once
// Small steps the machine detectors share while building their items.
// Private to the machine detectors.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sorvane/system/framework.h"

namespace sorvane::system {

// Keeps the later of two last-used times; an unknown time changes nothing.
inline void raise_newest(std::optional<std::int64_t>& newest, std::optional<std::int64_t> t) {
  if (t && (!newest || *t > *newest)) newest = t;
}

// No item without a folder, else the one `make` builds for it.
inline std::vector<Item> one_item(const std::optional<std::string>& dir, Item (*make)(const std::string&)) {
  std::vector<Item> out;
  if (dir) out.push_back(make(*dir));
  return out;
}

}  // namespace sorvane::system
