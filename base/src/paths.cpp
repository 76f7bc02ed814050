/*
 * Compares and takes apart slash-separated paths purely as text, without asking the file system.
 * Comparison, containment and relative paths go by component, so repeated slashes, trailing
 * slashes and "." make no difference, while ".." counts as an ordinary component. join_path,
 * file_name and parent_path work on the raw characters instead.
 */
#include "base/paths.h"

#include <algorithm>

namespace sorvane {

// The root counts as a component of its own: "/a//./b/" gives "/", "a" and "b". The views point
// into the caller's characters, which must outlive them.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') out.emplace_back(path.substr(0, 1));
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    std::string_view c = path.substr(i, j - i);
    if (!c.empty() && c != ".") out.push_back(c);
    i = j;
  }
  return out;
}

namespace {

// Walks both paths one component at a time without allocating.
struct Cursor {
  std::string_view p;
  std::size_t i = 0;
  bool root_pending;
  explicit Cursor(std::string_view s) : p(s), root_pending(!s.empty() && s[0] == '/') {}
  // Must yield the same components as path_components, because relative_below checks with one and
  // counts with the other.
  bool next(std::string_view& out) {
    if (root_pending) {
      root_pending = false;
      out = p.substr(0, 1);
      return true;
    }
    while (i < p.size()) {
      while (i < p.size() && p[i] == '/') ++i;
      std::size_t j = i;
      while (j < p.size() && p[j] != '/') ++j;
      std::string_view c = p.substr(i, j - i);
      i = j;
      if (!c.empty() && c != ".") {
        out = c;
        return true;
      }
    }
    return false;
  }
};

}  // namespace

int compare_paths(std::string_view a, std::string_view b) {
  Cursor ca(a), cb(b);
  for (;;) {
    std::string_view x, y;
    const bool hx = ca.next(x), hy = cb.next(y);
    // The path that runs out first sorts first, so "a/b" comes before "a.b", although plain byte
    // order would put "a.b" first.
    if (!hx || !hy) return hx == hy ? 0 : (hx ? 1 : -1);
    if (int c = x.compare(y)) return c < 0 ? -1 : 1;
  }
}

bool paths_equal(std::string_view a, std::string_view b) { return compare_paths(a, b) == 0; }

bool at_or_below(std::string_view path, std::string_view dir) {
  // An empty dir has no components, so the loop below would find every path inside it.
  if (dir.empty()) return false;
  Cursor cp(path), cd(dir);
  for (;;) {
    std::string_view x, y;
    const bool hd = cd.next(y);
    // Running out of dir's components first means they all matched. "/a/bc" is not below "/a/b",
    // since "bc" and "b" differ as wholes.
    if (!hd) return true;
    if (!cp.next(x) || x != y) return false;
  }
}

bool strictly_below(std::string_view path, std::string_view dir) {
  return at_or_below(path, dir) && !paths_equal(path, dir);
}

std::optional<std::string> relative_below(std::string_view path, std::string_view dir) {
  if (!at_or_below(path, dir)) return std::nullopt;
  const auto parts = path_components(path);
  std::string rel;
  // The check above proved that dir's components begin path's, so skipping that many leaves the
  // rest: "/a/b/c" below "/a" gives "b/c". Equal paths leave nothing and end as nullopt.
  for (std::size_t i = path_components(dir).size(); i < parts.size(); ++i) {
    if (!rel.empty()) rel += '/';
    rel.append(parts[i]);
  }
  if (rel.empty()) return std::nullopt;
  return rel;
}

void sort_unique_paths(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end(), PathLess{});
  // unique drops only neighbours, so it depends on the sort bringing equal paths together. Of
  // "a/b" and "a//b", either spelling may survive, as std::sort is not stable.
  paths.erase(std::unique(paths.begin(), paths.end(),
                          [](const std::string& a, const std::string& b) { return paths_equal(a, b); }),
              paths.end());
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string_view file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return {};
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "a/b/" gives "a", "/a" gives "/", and the root is its own parent. A bare name gives an empty
// string.
std::string parent_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Skips a trailing ".", so "a/." gives "a", but refuses "a/..", whose last component names no
// entry of its own.
std::optional<std::string_view> plain_file_name(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return std::nullopt;
  return parts.back();
}

}  // namespace sorvane
