#include "sorvane/artifacts.h"

#include <array>

namespace sorvane::artifacts {

bool is_artifact_dir(std::string_view name) {
  static constexpr std::array<std::string_view, 18> kNames = {
      "venv",   "dist",        "Pods",        ".venv",        ".next",       ".nuxt",
      "build",  ".expo",       "target",      ".turbo",       ".build",      ".gradle",
      "coverage", ".dart_tool", ".svelte-kit", "DerivedData", "node_modules", ".parcel-cache"};
  for (const auto n : kNames)
    if (n == name) return true;
  return false;
}

}  // namespace sorvane::artifacts
