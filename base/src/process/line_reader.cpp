/*
 * Cuts a byte stream into lines, dropping the "\n" and one "\r" before it. LineSplitter is handed
 * chunks and calls back for each line, while LineReader reads a descriptor and returns one line
 * per call. Both carry a line across chunk borders and still deliver a last line that has no
 * newline.
 */
#include "base/process/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sorvane::process {
namespace {

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

void LineSplitter::feed(std::string_view bytes, const std::function<void(std::string_view)>& on_line) {
  for (;;) {
    const auto nl = bytes.find('\n');
    if (nl == std::string_view::npos) {
      pending_.append(bytes);
      return;
    }
    if (pending_.empty()) {
      // This view points into the caller's chunk, so on_line must copy what it wants to keep.
      on_line(without_cr(bytes.substr(0, nl)));
    } else {
      pending_.append(bytes.substr(0, nl));
      // Emptied before the callback, so nothing of this line remains if on_line throws. The "\r"
      // is looked for in the joined line, which also catches one that ended the previous chunk.
      const std::string line = std::move(pending_);
      pending_.clear();
      on_line(without_cr(line));
    }
    bytes.remove_prefix(nl + 1);
  }
}

// Call once after the last feed, or an unterminated last line is lost.
void LineSplitter::finish(const std::function<void(std::string_view)>& on_line) {
  if (pending_.empty()) return;
  const std::string line = std::move(pending_);
  pending_.clear();
  on_line(without_cr(line));
}

LineReader::LineReader(int fd, std::uint64_t limit) : fd_(fd), left_(limit) {}

bool LineReader::fill() {
  if (eof_ || failed_) return false;
  // The limit counts raw bytes, newlines included. Reaching it looks like the end of the input, so
  // a line cut there comes back as an ordinary one.
  if (left_ == 0) {
    eof_ = true;
    return false;
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf_, left_));
  for (;;) {
    const ssize_t n = ::read(fd_, buf_, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed_ = true;
      return false;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    left_ -= static_cast<std::uint64_t>(n);
    return true;
  }
}

LineReader::Next LineReader::next(std::string& line) {
  line.clear();
  removed_cr_ = false;
  const auto drop_cr = [&] {
    removed_cr_ = !line.empty() && line.back() == '\r';
    if (removed_cr_) line.pop_back();
  };
  bool any = false;
  for (;;) {
    // Refilling only once the buffer is used up keeps unread bytes from being overwritten. On an
    // error, line may hold a partial line.
    if (pos_ == len_ && !fill()) {
      if (failed_) return Next::error;
      if (!any) return Next::end;
      drop_cr();
      return Next::line;
    }
    any = true;
    const char* start = buf_ + pos_;
    // Without a newline this stops at the buffer's end and the loop refills, so a line may be
    // longer than buf_.
    const char* stop = std::find(start, static_cast<const char*>(buf_ + len_), '\n');
    line.append(start, stop);
    pos_ = static_cast<std::size_t>(stop - buf_);
    if (pos_ < len_) {
      ++pos_;  // the "\n"
      drop_cr();
      return Next::line;
    }
  }
}

}  // namespace sorvane::process
