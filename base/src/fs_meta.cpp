#include "base/fs_meta.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace sorvane::fs {

Result<std::string, OsError> canonical(std::string_view path) {
  const std::string p(path);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
  if (!real) return fail(OsError::last());
  return std::string(real.get());
}

std::string canonical_or_same(std::string_view path) {
  auto real = canonical(path);
  return real ? std::move(real).value() : std::string(path);
}

bool is_folder(std::string_view path) {
  struct stat st {};
  const std::string p(path);
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<struct stat, OsError> lstat_path(std::string_view path) {
  struct stat st {};
  const std::string p(path);
  if (::lstat(p.c_str(), &st) != 0) return fail(OsError::last());
  return st;
}

double mtime_secs(std::string_view path) {
  const auto st = lstat_path(path);
  if (!st || st->st_mtim.tv_sec < 0) return 0;
  return static_cast<double>(st->st_mtim.tv_sec) + static_cast<double>(st->st_mtim.tv_nsec) / 1e9;
}

}  // namespace sorvane::fs
