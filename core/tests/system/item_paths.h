#pragma once
// The paths of detected items, in order: what most detector tests compare.

#include <string>
#include <vector>

#include "sorvane/system/framework.h"

namespace sorvane::system {

inline std::vector<std::string> paths_of(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.path);
  return out;
}

}  // namespace sorvane::system
