#include "sorvane/artifacts.h"

#include <array>
#include <optional>
#include <set>

#include "sorvane/paths.h"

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

bool is_dependency_dir(std::string_view name) {
  return name == "node_modules" || name == "venv" || name == ".venv" || name == "Pods";
}

std::vector<std::string> ignored_subset(const git::Git& git, const std::string& dir,
                                        const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  std::vector<std::string> rels;
  std::string input;
  for (const auto& p : paths) {
    auto rel = relative_below(p, dir);
    if (!rel) continue;
    input += *rel;
    input += '\0';
    rels.push_back(std::move(*rel));
  }
  const auto out = git.run_with_input(dir, {"check-ignore", "-z", "--stdin"}, input);
  // Exit status 1 only means nothing matched; the output alone tells.
  std::set<std::string, PathLess> ignored;
  std::string_view rest(out.stdout);
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    const auto piece = rest.substr(0, nul);
    if (!piece.empty()) ignored.emplace(piece);
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  std::vector<std::string> result;
  for (const auto& rel : rels)
    if (ignored.count(rel) != 0) result.push_back(join_path(dir, rel));
  return result;
}

}  // namespace sorvane::artifacts
