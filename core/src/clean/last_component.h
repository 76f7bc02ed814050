#pragma once
// The final named component of a path, or nothing for "/", "" and paths that
// end in "." or "..", which name no entry of their own.

#include <optional>
#include <string_view>

#include "base/paths.h"

namespace sorvane::clean {

inline std::optional<std::string_view> last_component(std::string_view path) {
  const std::string_view name = file_name(path);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace sorvane::clean
