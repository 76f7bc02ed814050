#pragma once
// The application's JSON Lines files (scans.jsonl, actions.jsonl,
// disk.jsonl) as lines of text. A line ends at "\n"; the "\n" and one "\r"
// before it are removed; the last line needs no "\n". A line that is not
// valid UTF-8 is damaged like any line that does not parse: it is passed
// over, and the lines after it are read as usual, since a line cut short by
// a full disk or a crash must never hide the records appended after it.
// Only a read error, or a file larger than its cap, stops the reading; the
// reader then says so, and nobody rewrites the file from the part it saw.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "base/result.h"

namespace sorvane::app::state {

// Far above any real history: the three files hold short lines, and
// actions.jsonl, which keeps each cleanup's findings, grows by some
// kilobytes a cleanup.
inline constexpr std::uint64_t kScanHistoryMaxBytes = 16u << 20;
inline constexpr std::uint64_t kDiskHistoryMaxBytes = 16u << 20;
inline constexpr std::uint64_t kActionHistoryMaxBytes = 64u << 20;

struct TextLine {
  std::string_view text;
  bool cr = false;  // a "\r" came before the "\n" (part of the stored bytes, not of the text)
};

// Streams the file's UTF-8 text lines, read through an 8 KiB buffer. False
// when a read error stopped it early or the file holds more than
// `max_bytes` (then nothing is read); true at the end of the file, and when
// the file cannot be opened (nothing to read).
bool for_each_text_line(const std::string& path, std::uint64_t max_bytes,
                        const std::function<void(const TextLine&)>& on_line);

// Where each UTF-8 text line of `bytes` lies, for rewrites that keep every
// other byte (damaged lines included).
struct LineSpan {
  std::size_t begin = 0;     // first byte of the line
  std::size_t text_end = 0;  // end of its text ("\r\n" excluded)
  std::size_t end = 0;       // just after its "\n" (or the end of the bytes)
};
std::vector<LineSpan> text_line_spans(std::string_view bytes);

// The newest whole lines of the regular file open at `fd`: all of it when it
// holds at most `max_bytes`, else the lines that begin within its last
// `max_bytes` (the line that part starts inside is left out, since its
// beginning is not read). Read with pread: the descriptor's offset stays.
struct FileTail {
  std::string bytes;
  std::uint64_t offset = 0;  // where `bytes` begin in the file; above 0, older lines were not read
};
Result<FileTail, OsError> read_tail(int fd, std::uint64_t max_bytes);

// Writes the first `head` bytes of the file open at `fd`, then `rest`, to
// `temp` (made by create_temp: 0600, whatever the old file's mode) and renames
// it over `target`: a rewrite of a file's newest part that copies the older
// part through the kernel instead of holding it in memory. A temporary file
// left by a failure stays.
std::optional<OsError> replace_after_head(int fd, std::uint64_t head, std::string_view rest, const std::string& target,
                                          const std::string& temp);

}  // namespace sorvane::app::state
