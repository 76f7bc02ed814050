#pragma once
// Paths are raw bytes. They are compared, ordered and tested for ancestry
// component by component, and only through these functions: repeated "/" and
// "." components do not matter, and "a/b" sorts before "a-b".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Splits into components, dropping empty and "." ones. A leading "/" becomes
// the first component "/" so that absolute and relative paths never compare
// equal.
std::vector<std::string_view> path_components(std::string_view path);

// <0, 0, >0 like strcmp, comparing component by component.
int compare_paths(std::string_view a, std::string_view b);
bool paths_equal(std::string_view a, std::string_view b);

// True when `path` is `dir` itself or lies below it (component-wise prefix).
bool at_or_below(std::string_view path, std::string_view dir);
// True when `path` lies below `dir` and is not `dir` itself.
bool strictly_below(std::string_view path, std::string_view dir);
// The components of `path` below `dir`, joined by "/" ("b/c" for "/a/b/c"
// in "/a"); none unless `path` lies strictly below `dir`.
std::optional<std::string> relative_below(std::string_view path, std::string_view dir);

struct PathLess {
  bool operator()(std::string_view a, std::string_view b) const { return compare_paths(a, b) < 0; }
};

// Sorts and removes duplicates (as paths).
void sort_unique_paths(std::vector<std::string>& paths);

// "a" + "/" + "b" without doubling the separator.
std::string join_path(std::string_view dir, std::string_view name);

// The last component ("" for "/"), and everything before it.
std::string_view file_name(std::string_view path);
std::string parent_path(std::string_view path);

// The last component when it is a plain name, "." components and trailing
// "/" passed over ("b" for "/a/b/." and "/a/b/"); none for "", "/", "." or a
// path that ends in "..".
std::optional<std::string_view> plain_file_name(std::string_view path);

}  // namespace sorvane
