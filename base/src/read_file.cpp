/*
 * Opens regular files and reads them into strings, whole or only the start. The opens all pass
 * through open_regular_as(), which turns away folders, FIFOs and devices. read_text() builds on
 * read_file(), which joins open_regular() to read_to_end(); read_head() has a loop of its own. A
 * file that cannot be opened gives nullopt, while an empty file gives an empty string.
 */
#include "base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf8.h"

namespace sorvane::fs {

std::optional<std::string> read_to_end(Fd fd) {
  if (!fd.ok()) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  return out;
}

Fd open_regular_as(const std::string& path, int flags, unsigned mode) {
  // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before fstat could turn
  // it away.
  Fd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, static_cast<mode_t>(mode)));
  if (!fd.ok()) return fd;
  struct stat st;
  int error = 0;
  if (::fstat(fd.get(), &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode)) error = EINVAL;
  // Reads and writes of a regular file ignore O_NONBLOCK; it is cleared
  // anyway so the descriptor behaves exactly like one opened plainly.
  else if (const int fl = ::fcntl(fd.get(), F_GETFL); fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  fd.reset();
  // Set after reset(), so that nothing reset() does to errno can hide the first error from the
  // caller.
  errno = error;
  return Fd();
}

Fd open_regular(const std::string& path, int extra_flags) { return open_regular_as(path, O_RDONLY | extra_flags); }

std::optional<std::string> read_file(const std::string& path, int extra_flags) {
  return read_to_end(open_regular(path, extra_flags));
}

std::optional<std::string> read_text(const std::string& path) {
  auto bytes = read_file(path);
  if (bytes && !is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_head(const std::string& path, std::size_t limit) {
  const Fd fd = open_regular(path);
  if (!fd.ok()) return std::nullopt;
  std::string head(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd.get(), head.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop with the bytes read so far: a limit of 100 on
    // a 40-byte file gives 40.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  return head;
}

}  // namespace sorvane::fs
