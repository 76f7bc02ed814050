#include "background/disk_samples.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::app::background {
namespace {

using sorvane::testing::TempDir;

TEST(DiskSampleLine, WritesTheCompactFormAndReadsItBack) {
  DiskSample s{-5, 18446744073709551615u, 0};
  EXPECT_EQ(write_disk_sample(s), R"({"ts":-5,"total":18446744073709551615,"free":0})");
  EXPECT_EQ(parse_disk_sample(write_disk_sample(s)), s);
}

TEST(DiskSampleLine, AcceptsOnlyWholeNumbersInRangeEachKeyOnce) {
  struct Case {
    const char* line;
    std::optional<DiskSample> want;
  };
  const Case cases[] = {
      {R"({"ts":1,"total":2,"free":3})", DiskSample{1, 2, 3}},
      {R"(  {"free":3,"extra":{"ts":"x","a":[1,{"b":2}]},"total":2,"ts":1} )", DiskSample{1, 2, 3}},
      {R"({"ts":-9223372036854775808,"total":0,"free":0})", DiskSample{INT64_MIN, 0, 0}},
      {R"({"ts":9223372036854775807,"total":1,"free":1})", DiskSample{INT64_MAX, 1, 1}},
      {R"({"ts":9223372036854775808,"total":1,"free":1})", std::nullopt},
      {R"({"ts":1,"total":18446744073709551616,"free":1})", std::nullopt},
      {R"({"ts":1,"total":2})", std::nullopt},
      {R"({"ts":1,"ts":1,"total":2,"free":3})", std::nullopt},
      {R"({"ts":1,"total":-2,"free":3})", std::nullopt},
      {R"({"ts":1,"total":2.5,"free":3})", std::nullopt},
      {R"({"ts":1,"total":2.0,"free":3})", std::nullopt},
      {R"({"ts":1,"total":2e3,"free":3})", std::nullopt},
      {R"({"ts":"1","total":2,"free":3})", std::nullopt},
      {R"({"ts":null,"total":2,"free":3})", std::nullopt},
      {R"({"ts":[1],"total":2,"free":3})", std::nullopt},
      {R"({"ts":1,"total":2,"free":3} x)", std::nullopt},
      {R"({"ts":1,"total":2,"free":3}{})", std::nullopt},
      {R"([1,2,3])", std::nullopt},
      {R"(7)", std::nullopt},
      {"", std::nullopt},
      {R"({"ts":1,"total":2,"fr)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_disk_sample(c.line), c.want) << c.line;
}

TEST(DiskHistoryFile, SkipsDamagedLinesAndReadsOnAfterThem) {
  TempDir dir;
  std::string big(10000, ' ');  // a line longer than the read buffer
  dir.write("disk.jsonl", "{\"ts\":1,\"total\":10,\"free\":4}\r\n"
                          "\n"
                          "garbage\n" +
                              big + "{\"ts\":2,\"total\":10,\"free\":3}\n"
                              "{\"ts\":3,\"total\":10,\"free\":2}");
  DiskHistory h = read_disk_history(dir / "disk.jsonl");
  EXPECT_TRUE(h.complete);
  EXPECT_EQ(h.samples(), (std::vector<DiskSample>{{1, 10, 4}, {2, 10, 3}, {3, 10, 2}}));
  ASSERT_EQ(h.lines.size(), 5u);
  EXPECT_EQ(h.lines[0].bytes, "{\"ts\":1,\"total\":10,\"free\":4}\r");
  EXPECT_FALSE(h.lines[2].sample);

  dir.write("disk.jsonl", "{\"ts\":1,\"total\":10,\"free\":4}\n"
                          "{\"ts\":2,\"total\":10,\"free\":3,\"x\":\"\xff\"}\n"
                          "{\"ts\":3,\"total\":10,\"free\":2}\n");
  h = read_disk_history(dir / "disk.jsonl");
  EXPECT_TRUE(h.complete);
  EXPECT_EQ(h.samples(), (std::vector<DiskSample>{{1, 10, 4}, {3, 10, 2}}));
  EXPECT_EQ(read_disk_samples(dir.path()), (std::vector<DiskSample>{{1, 10, 4}, {3, 10, 2}}));

  EXPECT_TRUE(read_disk_samples(dir / "missing").empty());
  EXPECT_TRUE(read_disk_history(dir.path()).samples().empty());  // a folder
}

TEST(DiskSampleUsed, IsZeroWhenFreeExceedsTotal) {
  EXPECT_EQ(used_bytes({0, 10, 4}), 6u);
  EXPECT_EQ(used_bytes({0, 10, 11}), 0u);
}

}  // namespace
}  // namespace sorvane::app::background
