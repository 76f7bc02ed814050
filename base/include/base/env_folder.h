#pragma once
// Folders named by environment variables (XDG_*_HOME, HOME, tool caches).
// One only counts when it is set, not empty and absolute: a relative one
// would name a different folder for every working folder.

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

inline std::optional<std::string> absolute_folder(std::optional<std::string_view> value) {
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return std::string(*value);
}

// The variable `name` of this process's environment, by the same rule.
inline std::optional<std::string> env_folder(const char* name) {
  const char* value = std::getenv(name);
  return value ? absolute_folder(std::string_view(value)) : std::nullopt;
}

}  // namespace sorvane
