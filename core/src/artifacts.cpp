/*
 * Matches folder names against fixed lists, and asks git which of a set of paths it ignores. Both
 * git queries go through check_ignore, which sends the paths relative to `dir` in one `git
 * check-ignore` run and looks the answers up by the same relative spelling. Results keep the input
 * order and are joined back onto `dir`.
 */
#include "sorvane/artifacts.h"

#include <array>
#include <optional>
#include <set>

#include "base/paths.h"
#include "sorvane/git_porcelain.h"

namespace sorvane::artifacts {

bool is_dependency_dir(std::string_view name) {
  return name == "node_modules" || name == "venv" || name == ".venv" || name == "Pods";
}

bool is_artifact_dir(std::string_view name) {
  static constexpr std::array<std::string_view, 18> kNames = {
      "venv",   "dist",        "Pods",        ".venv",        ".next",       ".nuxt",
      "build",  ".expo",       "target",      ".turbo",       ".build",      ".gradle",
      "coverage", ".dart_tool", ".svelte-kit", "DerivedData", "node_modules", ".parcel-cache"};
  for (const auto n : kNames)
    if (n == name) return true;
  return false;
}

namespace {

// Relative paths of `paths` below `dir`, in order, and the set of those git
// ignores among them and, when asked, among their parent folders.
struct IgnoreAnswer {
  std::vector<std::string> rels;
  std::set<std::string, PathLess> ignored;
};

enum class AskParents { No, Yes };

IgnoreAnswer check_ignore(const git::Git& git, const std::string& dir, const std::vector<std::string>& paths,
                          AskParents ask_parents) {
  IgnoreAnswer a;
  std::string input;
  std::set<std::string, PathLess> asked;
  const auto ask = [&](std::string rel) {
    // A path or shared parent is sent once, while `rels` keeps repeats, so a path given twice can
    // come back twice.
    if (!asked.insert(rel).second) return;
    input += rel;
    // NUL ends each path because of -z, so a name holding a newline stays one path.
    input += '\0';
  };
  for (const auto& p : paths) {
    auto rel = relative_below(p, dir);
    // A path that has no relative form below `dir` is dropped without an error.
    if (!rel) continue;
    a.rels.push_back(*rel);
    ask(*rel);
  }
  if (ask_parents == AskParents::Yes)
    for (const auto& rel : a.rels) {
      // Only the direct parent is asked: git also reports whatever lies below an ignored folder,
      // so an ignored ancestor further up shows there too. "dist" has no parent to ask about.
      if (auto parent = parent_path(rel); !parent.empty()) ask(std::move(parent));
    }
  const auto out = git.run_with_input(dir, {"check-ignore", "-z", "--stdin"}, input);
  // Exit status 1 only means nothing matched; the output alone tells.
  for (const auto piece : git::nul_fields(out.stdout)) a.ignored.emplace(piece);
  return a;
}

}  // namespace

std::vector<std::string> ignored_subset(const git::Git& git, const std::string& dir,
                                        const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  const auto a = check_ignore(git, dir, paths, AskParents::No);
  std::vector<std::string> result;
  for (const auto& rel : a.rels)
    if (a.ignored.count(rel) != 0) result.push_back(join_path(dir, rel));
  return result;
}

std::vector<std::string> ignored_artifacts(const git::Git& git, const std::string& dir,
                                           const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  const auto a = check_ignore(git, dir, paths, AskParents::Yes);
  std::vector<std::string> result;
  for (const auto& rel : a.rels) {
    if (a.ignored.count(rel) == 0) continue;
    // Keeps the topmost ignored folder only. With "out" ignored, "out/dist" is dropped because its
    // parent is in the set, and "out" stays because its own parent is empty.
    if (const auto parent = parent_path(rel); !parent.empty() && a.ignored.count(parent) != 0) continue;
    result.push_back(join_path(dir, rel));
  }
  return result;
}

}  // namespace sorvane::artifacts
