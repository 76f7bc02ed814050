#pragma once
// Lines out of a byte stream: a file read through a small buffer, or a child's
// pipe fed chunk by chunk as it arrives. A line ends at "\n"; the "\n" and one
// "\r" before it are removed; the last line needs no "\n". Lines are bytes:
// whether they are text is the caller's question.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace sorvane::process {

// Collects chunks and hands out each line once it is complete.
class LineSplitter {
 public:
  // Calls `on_line` for every line that `bytes` completes, in order.
  void feed(std::string_view bytes, const std::function<void(std::string_view)>& on_line);
  // Calls `on_line` for a last line that had no "\n" (nothing when none).
  void finish(const std::function<void(std::string_view)>& on_line);

 private:
  std::string pending_;
};

// Reads an open descriptor (not owned) line by line through an 8 KiB buffer,
// stopping after `limit` bytes as if the stream ended there.
class LineReader {
 public:
  explicit LineReader(int fd, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

  enum class Next { line, end, error };
  // The next line into `line`; `end` at the end of the stream, `error` when a
  // read fails (an interrupted read is retried). Lines before either stay valid.
  Next next(std::string& line);
  // Whether the last line handed out had a "\r" before its end, removed
  // (for a rewrite that puts every line back byte for byte).
  bool removed_cr() const { return removed_cr_; }

 private:
  bool fill();

  int fd_;
  std::uint64_t left_;
  char buf_[8192];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false, failed_ = false;
  bool removed_cr_ = false;
};

}  // namespace sorvane::process
