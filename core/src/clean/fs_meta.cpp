/*
 * Wraps realpath and lstat for callers that hold string views: each copies the path to get a
 * terminated string and returns errno as the error.
 */
#include "clean/fs_meta.h"

#include <cerrno>
#include <cstdlib>

namespace sorvane::clean {

Result<std::string, int> canonical(std::string_view path) {
  const std::string p(path);
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return fail(errno);
  std::string out(r);
  std::free(r);
  return out;
}

Result<struct stat, int> lstat_path(std::string_view path) {
  struct stat st {};
  const std::string p(path);
  if (::lstat(p.c_str(), &st) != 0) return fail(errno);
  return st;
}

}  // namespace sorvane::clean
