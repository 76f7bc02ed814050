#pragma once
// Folders under the scan's home folder. An unknown (empty) home names no
// folder at all: joined naively it would point into the working folder.

#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {

inline std::optional<std::string> in_home(const std::string& home, std::string_view rel) {
  if (home.empty()) return std::nullopt;
  return join_path(home, rel);
}

// `base`/`rel` when the base is known.
inline std::optional<std::string> join_opt(const std::optional<std::string>& base, std::string_view rel) {
  if (!base) return std::nullopt;
  return join_path(*base, rel);
}

// XDG_CACHE_HOME when absolute, else home/.cache.
inline std::optional<std::string> cache_home(const SystemEnv& env, const std::string& home) {
  if (auto base = env.var_path("XDG_CACHE_HOME")) return base;
  return in_home(home, ".cache");
}

// XDG_CONFIG_HOME when absolute, else home/.config.
inline std::optional<std::string> config_home(const SystemEnv& env, const std::string& home) {
  if (auto base = env.var_path("XDG_CONFIG_HOME")) return base;
  return in_home(home, ".config");
}

}  // namespace sorvane::system
