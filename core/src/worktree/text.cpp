/*
 * Trims Unicode white space from both ends of a text and reads whole files into strings.
 * `trim_white` steps through code points with `decode` and `is_white` and returns a view into its
 * argument, which must therefore outlive the result. `read_text` adds a UTF-8 check to
 * `read_file`, so what it returns meets the precondition of `trim_white`.
 */
#include "worktree/text.h"

#include "sorvane/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace sorvane::worktree::detail {
namespace {

bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `i` (valid UTF-8 assumed; a stray byte
// counts as itself so that it is never taken for white space).
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (b >= 0x80 && b < 0xC0) n = 1;
  if (i + n > s.size()) n = 1;
  len = n;
  if (n == 1) return b;
  // The mask keeps the payload bits of the lead byte. For C2 A0, n is 2 and the mask 0x1F, leaving
  // 0x02; the next byte adds 0x20, which gives 0xA0, a no-break space.
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

}  // namespace

std::string_view trim_white(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_white(decode(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Backs up over continuation bytes to the lead byte of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t len = 0;
    const char32_t c = decode(text, start, len);
    // The decoded character must end exactly at `end`; otherwise the tail is malformed and is
    // kept.
    if (start + len != end || !is_white(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[8192];
  for (;;) {
    // A read interrupted by a signal is tried again; any other error discards what was read so
    // far.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

std::optional<std::string> read_text(const std::string& path) {
  auto bytes = read_file(path);
  if (bytes && !is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace sorvane::worktree::detail
