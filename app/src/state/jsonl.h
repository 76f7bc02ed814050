#pragma once
// The application's JSON Lines files (scans.jsonl, actions.jsonl) as lines
// of text. A line ends at "\n"; the "\n" and one "\r" before it are removed;
// the last line needs no "\n". Reading stops at a read error or at the first
// line that is not valid UTF-8: the lines before it are all there is.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::app::state {

// Streams the file's text lines; nothing when it cannot be opened.
void for_each_text_line(const std::string& path, const std::function<void(std::string_view)>& on_line);

// Where each text line of `bytes` lies, for rewrites that keep every other byte.
struct LineSpan {
  std::size_t begin = 0;     // first byte of the line
  std::size_t text_end = 0;  // end of its text ("\r\n" excluded)
  std::size_t end = 0;       // just after its "\n" (or the end of the bytes)
};
std::vector<LineSpan> text_line_spans(std::string_view bytes);

}  // namespace sorvane::app::state
