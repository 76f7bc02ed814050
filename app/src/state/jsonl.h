#pragma once
// The application's JSON Lines files (scans.jsonl, actions.jsonl,
// disk.jsonl) as lines of text. A line ends at "\n"; the "\n" and one "\r"
// before it are removed; the last line needs no "\n". Reading stops at a read
// error or at the first line that is not valid UTF-8: the lines before it are
// all there is, and the reader says it stopped, so nobody rewrites the file
// from them and loses the rest.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::app::state {

struct TextLine {
  std::string_view text;
  bool cr = false;  // a "\r" came before the "\n" (part of the stored bytes, not of the text)
};

// Streams the file's text lines, read through an 8 KiB buffer. False when a
// read error or a line that is not UTF-8 stopped it early; true at the end of
// the file, and when the file cannot be opened (nothing to read).
bool for_each_text_line(const std::string& path, const std::function<void(const TextLine&)>& on_line);

// Where each text line of `bytes` lies, for rewrites that keep every other byte.
struct LineSpan {
  std::size_t begin = 0;     // first byte of the line
  std::size_t text_end = 0;  // end of its text ("\r\n" excluded)
  std::size_t end = 0;       // just after its "\n" (or the end of the bytes)
};
std::vector<LineSpan> text_line_spans(std::string_view bytes);

}  // namespace sorvane::app::state
