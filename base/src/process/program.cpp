/*
 * Finds the file to run for a program name, trying the absolute folders of a colon-separated list
 * in order; the first regular file with an execute bit wins. Relative and empty entries are
 * skipped, so the current folder never decides the result.
 */
#include "base/process/program.h"

#include <sys/stat.h>

#include "base/paths.h"

namespace sorvane::process {

bool is_executable_file(const std::string& path) {
  struct stat st;
  // stat follows symlinks, so a link to an executable file passes too.
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::optional<std::string> find_program(std::string_view name,
                                        std::optional<std::string_view> path_var) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string p(name);
    if (p.front() == '/' && is_executable_file(p)) return p;
    return std::nullopt;
  }
  if (!path_var) return std::nullopt;
  std::string_view rest = *path_var;
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate = join_path(entry, name);
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace sorvane::process
