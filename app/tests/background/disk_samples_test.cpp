/*
 * Tests the sample line format and the history file built from it. Single lines are written and
 * parsed first, then whole files are read with damage in them, and last a prune runs against an
 * appender that holds the file's lock. A damaged line costs only itself, but a file too large to
 * read whole must come through a prune unchanged.
 */
#include "background/disk_samples.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fixture.h"
#include "lock_waiter.h"
#include "state/jsonl.h"

namespace sorvane::app::background {
namespace {

using sorvane::testing::TempDir;

TEST(DiskSampleLine, WritesTheCompactFormAndReadsItBack) {
  // A time before 1970 and the largest 64-bit unsigned total: the latter would lose digits if it
  // passed through a double or a signed integer.
  DiskSample s{-5, 18446744073709551615u, 0};
  EXPECT_EQ(write_disk_sample(s), R"({"ts":-5,"total":18446744073709551615,"free":0})");
  EXPECT_EQ(parse_disk_sample(write_disk_sample(s)), s);
}

TEST(DiskSampleLine, AcceptsOnlyWholeNumbersInRangeEachKeyOnce) {
  struct Case {
    const char* line;
    std::optional<DiskSample> want;
  };
  // ts is a signed 64-bit number, total and free are unsigned ones; each limit is accepted and one
  // past it refused. 2.0 and 2e3 are refused for their notation although their values are whole.
  // Unknown keys are skipped with their contents, so the nested "ts" is not a second one.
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
  // Five lines, three of them samples: the blank and the garbage line keep their places without a
  // sample, and the last line counts although no newline ends it.
  DiskHistory h = read_disk_history(dir / "disk.jsonl");
  EXPECT_TRUE(h.complete);
  EXPECT_EQ(h.samples(), (std::vector<DiskSample>{{1, 10, 4}, {2, 10, 3}, {3, 10, 2}}));
  ASSERT_EQ(h.lines.size(), 5u);
  // The carriage return stays in bytes and only the newline is taken off, so a rewrite can give
  // the line back exactly.
  EXPECT_EQ(h.lines[0].bytes, "{\"ts\":1,\"total\":10,\"free\":4}\r");
  EXPECT_FALSE(h.lines[2].sample);

  // The middle line has all three fields in order; the \xff in an extra field is enough to lose
  // it, but not the line after it.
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

// The prune rewrites the file another instance appends to: a sample
// appended while it runs is kept (it is read under the appends' lock), and
// a history that cannot be read whole is left as it is.
TEST(DiskHistoryFile, APruneKeepsASampleAppendedMeanwhile) {
  TempDir d;
  // With the cutoff at 20 used below, the sample at 1 has expired and the one at 50 stays.
  const std::string path = d.write("disk.jsonl", write_disk_sample({1, 10, 9}) + "\n" + write_disk_sample({50, 10, 8}) + "\n");
  app::testing::AppenderHoldingTheLock appender(path, write_disk_sample({60, 10, 7}) + "\n");
  ASSERT_TRUE(appender.holds());
  // nullopt means no error. The sample at 60 arrives while the lock is held, so a prune that had
  // read the file before getting the lock would write it back without that sample.
  EXPECT_EQ(prune_disk_history(d.path(), 20), std::nullopt);
  EXPECT_EQ(appender.finish(), 0);
  EXPECT_EQ(read_disk_samples(d.path()), (std::vector<DiskSample>{{50, 10, 8}, {60, 10, 7}}));

  // Past its cap: no sample is dropped for not being read.
  const std::string big = std::string(state::kDiskHistoryMaxBytes, '\n') + write_disk_sample({1, 10, 9}) + "\n";
  // The newlines alone fill the cap and the sample line goes past it. That sample is older than
  // the cutoff, so a prune that went ahead would change the file.
  d.write("disk.jsonl", big);
  const auto refused = prune_disk_history(d.path(), 20);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, EFBIG);
  EXPECT_EQ(sorvane::testing::read_file(path), big);
}

TEST(DiskSampleUsed, IsZeroWhenFreeExceedsTotal) {
  EXPECT_EQ(used_bytes({0, 10, 4}), 6u);
  // 10 - 11 in unsigned arithmetic would wrap to a huge value.
  EXPECT_EQ(used_bytes({0, 10, 11}), 0u);
}

}  // namespace
}  // namespace sorvane::app::background
