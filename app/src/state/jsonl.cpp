#include "state/jsonl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/fd.h"
#include "base/process/line_reader.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "state/files.h"

namespace sorvane::app::state {

bool for_each_text_line(const std::string& path, std::uint64_t max_bytes,
                        const std::function<void(const TextLine&)>& on_line) {
  // Only a regular file is read (a FIFO in its place must not hang the
  // caller); a missing file is complete and empty, any other failure is not.
  const Fd fd = fs::open_regular(path);
  if (!fd.ok()) return errno == ENOENT;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) return false;
  process::LineReader reader(fd.get(), max_bytes);
  std::string line;
  for (;;) {
    switch (reader.next(line)) {
      case process::LineReader::Next::end:
        return true;
      case process::LineReader::Next::error:
        return false;
      case process::LineReader::Next::line:
        break;
    }
    if (is_valid_utf8(line)) on_line(TextLine{line, reader.removed_cr()});
  }
}

std::vector<LineSpan> text_line_spans(std::string_view bytes) {
  std::vector<LineSpan> spans;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t nl = bytes.find('\n', pos);
    LineSpan span;
    span.begin = pos;
    span.end = nl == std::string_view::npos ? bytes.size() : nl + 1;
    span.text_end = nl == std::string_view::npos ? bytes.size() : nl;
    if (span.text_end > span.begin && bytes[span.text_end - 1] == '\r') --span.text_end;
    if (is_valid_utf8(bytes.substr(span.begin, span.text_end - span.begin))) spans.push_back(span);
    pos = span.end;
  }
  return spans;
}

namespace {

// Reads `size` bytes at `at` into `out`; fewer only at the end of the file.
std::optional<OsError> pread_exactly(int fd, std::uint64_t at, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return OsError::last();
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return std::nullopt;
}

// The first `size` bytes of `from` appended to `to`, in the kernel where it
// can, else through a buffer.
std::optional<OsError> copy_head(int from, int to, std::uint64_t size) {
  off_t at = 0;
  while (static_cast<std::uint64_t>(at) < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - static_cast<std::uint64_t>(at), 1u << 30));
    const ssize_t n = ::copy_file_range(from, &at, to, nullptr, want, 0);
    if (n > 0) continue;
    if (n == 0) return OsError{EIO};  // the file shrank under us
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return OsError::last();
    std::string buf;
    while (static_cast<std::uint64_t>(at) < size) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - static_cast<std::uint64_t>(at), 1u << 20));
      if (auto e = pread_exactly(from, static_cast<std::uint64_t>(at), chunk, buf)) return e;
      if (buf.empty()) return OsError{EIO};
      if (const int err = sorvane::write_all(to, buf); err != 0) return OsError{err};
      at += static_cast<off_t>(buf.size());
    }
  }
  return std::nullopt;
}

}  // namespace

Result<FileTail, OsError> read_tail(int fd, std::uint64_t max_bytes) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(OsError::last());
  const auto size = static_cast<std::uint64_t>(st.st_size);
  FileTail tail;
  if (size <= max_bytes) {
    if (auto e = pread_exactly(fd, 0, static_cast<std::size_t>(size), tail.bytes)) return fail(*e);
    return tail;
  }
  // One byte before the window too: a line feed there means the window
  // starts with a whole line.
  const std::uint64_t from = size - max_bytes - 1;
  std::string window;
  if (auto e = pread_exactly(fd, from, static_cast<std::size_t>(max_bytes + 1), window)) return fail(*e);
  const std::size_t nl = window.find('\n');
  const std::size_t skip = nl == std::string::npos ? window.size() : nl + 1;
  tail.offset = from + skip;
  tail.bytes = window.substr(skip);
  return tail;
}

std::optional<OsError> replace_after_head(int fd, std::uint64_t head, std::string_view rest, const std::string& target,
                                          const std::string& temp) {
  // A fresh private file: never the old file's mode, never a planted name.
  Fd out = create_temp(temp);
  if (!out.ok()) return OsError::last();
  if (auto e = copy_head(fd, out.get(), head)) return e;
  if (const int err = sorvane::write_all(out.get(), rest); err != 0) return OsError{err};
  if (::close(out.release()) != 0) return OsError::last();
  if (::rename(temp.c_str(), target.c_str()) != 0) return OsError::last();
  return std::nullopt;
}

}  // namespace sorvane::app::state
