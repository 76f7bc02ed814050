#include "state/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/fd.h"
#include "base/read_file.h"
#include "base/write_all.h"

namespace sorvane::app::state {
namespace {

// Opens `path` for writing (created with `mode` when missing) if it is a
// regular file, with blocking writes; sets errno and gives an empty owner
// otherwise.
Fd open_regular_for_writing(const std::string& path, int flags, unsigned mode = kDataFileMode) {
  return fs::open_regular_as(path, flags | O_CREAT, mode);
}

// A delayed write error shows only at the close; the first failure wins.
std::optional<OsError> close_after(Fd& fd, std::optional<OsError> failure) {
  if (const int err = fd.close(); err != 0 && !failure && err != EINTR) failure = OsError{err};
  return failure;
}

// An append or a rewrite retries this often when the file it locked has been
// replaced meanwhile; each retry means another writer of ours finished.
constexpr int kLockAttempts = 64;

}  // namespace

Fd create_temp(const std::string& temp) {
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return Fd();
  // O_EXCL fails on any name, a symbolic link included, instead of opening
  // what it names: one made between the unlink and here is an error, not a
  // file we write through.
  return Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kDataFileMode));
}

std::optional<OsError> write_replacing(const std::string& target, const std::string& temp,
                                       std::string_view bytes) {
  Fd fd = create_temp(temp);
  if (!fd.ok()) return OsError::last();
  std::optional<OsError> failure;
  if (const int err = sorvane::write_all(fd.get(), bytes); err != 0) failure = OsError{err};
  if (auto e = close_after(fd, failure)) return e;
  if (::rename(temp.c_str(), target.c_str()) != 0) return OsError::last();
  return std::nullopt;
}

Fd open_locked(const std::string& path, int flags) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    Fd fd = fs::open_regular_as(path, flags, kDataFileMode);
    if (!fd.ok()) return fd;
    int rc;
    do rc = ::flock(fd.get(), LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return fd;  // no locks here: the newline rule of appends still holds
    // A rewrite may have renamed its copy over the name while we waited:
    // the file we hold is then nobody's any more.
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) != 0) return Fd();
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) return fd;
  }
  errno = EAGAIN;
  return Fd();
}

std::optional<OsError> write_in_place(const std::string& target, std::string_view bytes, unsigned mode) {
  // Truncated only once it is known to be a regular file.
  Fd fd = open_regular_for_writing(target, O_WRONLY, mode);
  if (!fd.ok()) return OsError::last();
  std::optional<OsError> failure;
  if (::ftruncate(fd.get(), 0) != 0) failure = OsError::last();
  else if (const int err = sorvane::write_all(fd.get(), bytes); err != 0) failure = OsError{err};
  return close_after(fd, failure);
}

std::optional<OsError> append_bytes(const std::string& path, std::string_view bytes) {
  // Read as well as append: the last byte tells whether a fragment is left.
  // Other processes of ours, and rewrites, wait in here.
  Fd fd = open_locked(path, O_RDWR | O_APPEND | O_CREAT);
  if (!fd.ok()) return OsError::last();
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0) return close_after(fd, OsError::last());
  std::string buf;
  if (before.st_size > 0) {
    char last = '\n';
    if (::pread(fd.get(), &last, 1, before.st_size - 1) == 1 && last != '\n') buf.push_back('\n');
  }
  buf.append(bytes);
  // One write hands the whole buffer to the kernel, so appends of other
  // processes land before or after it, not inside it.
  std::size_t done = 0;
  std::optional<OsError> failure;
  while (done < buf.size()) {
    const ssize_t n = ::write(fd.get(), buf.data() + done, buf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = OsError::last();
      // Cut what this append left, unless something else was appended after it.
      struct stat now {};
      if (done > 0 && ::fstat(fd.get(), &now) == 0 && now.st_size == before.st_size + static_cast<off_t>(done))
        (void)::ftruncate(fd.get(), before.st_size);  // failing that, the next append's "\n" keeps lines whole
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Closing the descriptor also releases the lock.
  return close_after(fd, failure);
}

Result<std::string, OsError> read_capped(const std::string& path, std::uint64_t max_bytes) {
  Fd fd = fs::open_regular(path);
  if (!fd.ok()) return fail(OsError::last());
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(OsError::last());
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(OsError{EFBIG});
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(OsError::last());
    if (n == 0) return out;
    // A file that grew while it was read is refused like one that was large.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return fail(OsError{EFBIG});
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace sorvane::app::state
