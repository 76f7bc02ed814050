/*
 * Answers questions about a path with one system call each, keeping no state between calls. A
 * failure comes back as an OsError or as a plain fallback: the given path, false, 0 or none.
 * Identities that entry_identity took at two moments are compared by same_entry.
 */
#include "base/fs_meta.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <memory>

namespace sorvane::fs {

Result<std::string, OsError> canonical(std::string_view path) {
  // A string_view need not end in NUL, which the system call requires, hence the copy.
  const std::string p(path);
  // Given a null buffer, realpath allocates the result with malloc, so free must release it.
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

std::optional<EntryIdentity> entry_identity(std::string_view path) {
  const std::string p(path);
  struct statx sx {};
  if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
  // statx can succeed without supplying every requested field; stx_mask tells which ones are
  // filled in.
  if (!(sx.stx_mask & STATX_INO)) return std::nullopt;
  EntryIdentity id;
  id.device = static_cast<std::uint64_t>(::makedev(sx.stx_dev_major, sx.stx_dev_minor));
  id.inode = sx.stx_ino;
  // One second below the quotient, 9223372035 rather than 9223372036, so that adding up to
  // 999999999 nanoseconds cannot overflow.
  constexpr std::int64_t kMaxSecs = std::numeric_limits<std::int64_t>::max() / 1000000000 - 1;
  if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec >= 0 && sx.stx_btime.tv_sec <= kMaxSecs)
    id.birth_ns = sx.stx_btime.tv_sec * 1000000000 + static_cast<std::int64_t>(sx.stx_btime.tv_nsec);
  return id;
}

bool same_entry(const EntryIdentity& recorded, const EntryIdentity& now) {
  if (recorded.device != now.device || recorded.inode != now.inode) return false;
  return !recorded.birth_ns || !now.birth_ns || *recorded.birth_ns == *now.birth_ns;
}

}  // namespace sorvane::fs
