#include "state/jsonl.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/process/line_reader.h"
#include "base/utf8.h"

namespace sorvane::app::state {

void for_each_text_line(const std::string& path, const std::function<void(std::string_view)>& on_line) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  process::LineReader reader(fd);
  std::string line;
  while (reader.next(line) == process::LineReader::Next::line && is_valid_utf8(line)) on_line(line);
  ::close(fd);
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
    if (!is_valid_utf8(bytes.substr(span.begin, span.text_end - span.begin))) break;
    spans.push_back(span);
    pos = span.end;
  }
  return spans;
}

}  // namespace sorvane::app::state
