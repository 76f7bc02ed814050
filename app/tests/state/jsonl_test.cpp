#include "state/jsonl.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fixture.h"

namespace sorvane::app::state {
namespace {

using sorvane::testing::TempDir;

using Lines = std::vector<std::pair<std::string, bool>>;  // text, "\r" before its end

std::pair<Lines, bool> read_lines(const std::string& path, std::uint64_t max_bytes = 1u << 20) {
  Lines lines;
  const bool whole = for_each_text_line(path, max_bytes, [&](const TextLine& l) { lines.emplace_back(l.text, l.cr); });
  return {lines, whole};
}

TEST(TextLines, EachLineSaysWhetherItsCarriageReturnWasTakenAndWhetherTheReadingStopped) {
  // The "\r" of the first line is the last byte of the 8 KiB read buffer.
  const std::string long_line(8191, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    Lines want;
    bool whole;
  };
  const Case cases[] = {
      {"one \\r per line end", "a\r\nb\n\r\r\n\nc", {{"a", true}, {"b", false}, {"\r", true}, {"", false}, {"c", false}}, true},
      {"\\r across reads", long_line + "\r\ny\r", {{long_line, true}, {"y", true}}, true},
      {"passes over a line that is not UTF-8", "a\n\xff\nb\xc3\nc\n", {{"a", false}, {"c", false}}, true},
      {"empty file", "", {}, true},
  };
  for (const Case& c : cases) {
    TempDir d;
    const auto [lines, whole] = read_lines(d.write("f.jsonl", c.bytes));
    EXPECT_EQ(lines, c.want) << c.name;
    EXPECT_EQ(whole, c.whole) << c.name;
  }

  TempDir d;
  // A file over the cap is not read at all; one at the cap is.
  d.write("f.jsonl", "a\nbc\n");
  EXPECT_EQ(read_lines(d / "f.jsonl", 4), (std::pair<Lines, bool>{{}, false}));
  EXPECT_EQ(read_lines(d / "f.jsonl", 5), (std::pair<Lines, bool>{{{"a", false}, {"bc", false}}, true}));
  EXPECT_EQ(read_lines(d / "missing"), (std::pair<Lines, bool>{{}, true}));
  EXPECT_EQ(read_lines(d.path()), (std::pair<Lines, bool>{{}, false}));  // a folder: the read fails
}

}  // namespace
}  // namespace sorvane::app::state
