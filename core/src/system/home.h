#pragma once
// Folders under the scan's home folder. An unknown (empty) home names no
// folder at all: joined naively it would point into the working folder.

#include <optional>
#include <string>
#include <string_view>

#include "sorvane/paths.h"

namespace sorvane::system {

inline std::optional<std::string> in_home(const std::string& home, std::string_view rel) {
  if (home.empty()) return std::nullopt;
  return join_path(home, rel);
}

}  // namespace sorvane::system

namespace sorvane::system {

// `base`/`rel` when the base is known.
inline std::optional<std::string> join_opt(const std::optional<std::string>& base, std::string_view rel) {
  if (!base) return std::nullopt;
  return join_path(*base, rel);
}

}  // namespace sorvane::system
