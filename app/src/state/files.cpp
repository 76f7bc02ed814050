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

}  // namespace

std::optional<OsError> write_replacing(const std::string& target, const std::string& temp,
                                       std::string_view bytes) {
  if (auto e = write_in_place(temp, bytes)) return e;
  if (::rename(temp.c_str(), target.c_str()) != 0) return OsError::last();
  return std::nullopt;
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
  Fd fd = open_regular_for_writing(path, O_RDWR | O_APPEND);
  if (!fd.ok()) return OsError::last();
  // Other processes of ours wait here; a file system without locks still
  // gets the newline rule below.
  while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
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
