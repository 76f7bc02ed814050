#include "state/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/fd.h"
#include "base/write_all.h"

namespace sorvane::app::state {
namespace {

// Opens, writes every byte and closes; the first failure wins.
std::optional<OsError> write_all(const std::string& path, int flags, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
  if (!fd.ok()) return OsError::last();
  std::optional<OsError> failure;
  if (const int err = sorvane::write_all(fd.get(), bytes); err != 0) failure = OsError{err};
  // A delayed write error shows only here.
  if (const int err = fd.close(); err != 0 && !failure && err != EINTR) failure = OsError{err};
  return failure;
}

}  // namespace

std::optional<OsError> write_replacing(const std::string& target, const std::string& temp,
                                       std::string_view bytes) {
  if (auto e = write_in_place(temp, bytes)) return e;
  if (::rename(temp.c_str(), target.c_str()) != 0) return OsError::last();
  return std::nullopt;
}

std::optional<OsError> write_in_place(const std::string& target, std::string_view bytes) {
  return write_all(target, O_TRUNC, bytes);
}

std::optional<OsError> append_bytes(const std::string& path, std::string_view bytes) {
  return write_all(path, O_APPEND, bytes);
}

}  // namespace sorvane::app::state
