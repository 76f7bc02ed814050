#include "state/jsonl.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/fd.h"
#include "base/process/line_reader.h"
#include "base/read_file.h"
#include "base/utf8.h"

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

}  // namespace sorvane::app::state
