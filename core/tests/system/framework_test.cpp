/*
 * Checks the helpers that the detectors share: reading the environment, turning items into
 * findings, listing and dating folders, and parsing sizes and times. The parsers are tested with
 * tables that pair each text with its value, or with no value when it must be refused. The folder
 * tests set exact file times, because what counts as last used depends on which time is read and
 * how deep the search goes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include "fixture.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;

TEST(SystemEnvTest, ToolTimeoutComesFromTheVariableOnlyWhenItIsAPlainNumber) {
  struct Case {
    const char* value;
    // One variable sets both limits; without a usable value they differ, at 10 seconds for tool
    // and 3 for probe. A single leading plus is accepted, but a space, a unit, a minus or a number
    // past 64 bits brings the defaults back. Zero is a valid value and does not mean unset.
    milliseconds tool, probe;
  } cases[] = {
      {"2500", milliseconds(2500), milliseconds(2500)},   {"+2500", milliseconds(2500), milliseconds(2500)},
      {" 2500", milliseconds(10000), milliseconds(3000)}, {"2.5s", milliseconds(10000), milliseconds(3000)},
      {"-1", milliseconds(10000), milliseconds(3000)},    {"", milliseconds(10000), milliseconds(3000)},
      {"++1", milliseconds(10000), milliseconds(3000)},   {"99999999999999999999", milliseconds(10000), milliseconds(3000)},
      {"0", milliseconds(0), milliseconds(0)},
  };
  for (const auto& c : cases) {
    const auto env = SystemEnv::from_vars({{"SORVANE_TOOL_TIMEOUT_MS", c.value}});
    EXPECT_EQ(env.tool_timeout(), c.tool) << c.value;
    EXPECT_EQ(env.probe_timeout(), c.probe) << c.value;
  }
  const auto unset = SystemEnv::from_vars({});
  EXPECT_EQ(unset.tool_timeout(), milliseconds(10000));
  EXPECT_EQ(unset.probe_timeout(), milliseconds(3000));
}

TEST(SystemEnvTest, HugeTimeoutIsClampedInsteadOfOverflowingADeadline) {
  // The largest 64-bit number still parses, unlike the 20 nines above, so it has to be capped
  // instead of ignored.
  const auto env = SystemEnv::from_vars({{"SORVANE_TOOL_TIMEOUT_MS", "18446744073709551615"}});
  EXPECT_GT(env.tool_timeout(), milliseconds(1'000'000'000));
  // Deadlines add the timeout to a clock reading. Staying below half the nanosecond range, about
  // 146 years, leaves room for that sum.
  EXPECT_LT(std::chrono::nanoseconds(env.tool_timeout()).count(), INT64_MAX / 2);
}

TEST(SystemEnvTest, EmptyAndRelativeValuesCountAsUnset) {
  const auto env = SystemEnv::from_vars({{"EMPTY", ""}, {"REL", "relative/dir"}, {"ABS", "/data"}});
  EXPECT_FALSE(env.var("EMPTY"));
  EXPECT_FALSE(env.var("MISSING"));
  EXPECT_EQ(env.var("REL"), "relative/dir");
  // var hands back a relative value, but var_path refuses it, since its meaning would depend on
  // the current folder.
  EXPECT_FALSE(env.var_path("REL"));
  EXPECT_FALSE(env.var_path("EMPTY"));
  EXPECT_EQ(env.var_path("ABS"), "/data");
}

TEST(SystemEnvTest, ProcessSnapshotKeepsTheEnvironment) {
  const auto env = SystemEnv::from_process();
  const char* path = std::getenv("PATH");
  // An empty PATH counts as unset in the snapshot, so there would be nothing to compare.
  if (path && *path) {
    EXPECT_EQ(env.var("PATH"), path);
  }
}

Item sample(Tier tier) { return Item("thing", "/data/x", "Thing", "why", tier, Category::AiModels); }

TEST(ToFindingTest, CleanupFollowsTierAndCommand) {
  // The Review tier beats the command: the item carries one, but the finding must not offer it.
  const auto review = to_finding(sample(Tier::Review).with_command({"tool", "rm", "x"}), 7);
  EXPECT_EQ(review.status, Status::Review);
  EXPECT_FALSE(review.cleanup);

  auto cmd = sample(Tier::Regenerable).with_command({"tool", "rm", "x"});
  cmd.extra_paths = {"/data/y"};
  const auto command = to_finding(cmd, 7);
  EXPECT_EQ(command.status, Status::Removable);
  ASSERT_TRUE(command.cleanup);
  // A command replaces the trash entirely. The extra path is not carried along, as the command is
  // what does the removing.
  EXPECT_EQ(*command.cleanup, Cleanup::run({"tool", "rm", "x"}, {}));

  auto trash = sample(Tier::Regenerable);
  trash.extra_paths = {"/data/y", "/data/a"};
  // The item's own path comes first and the extras follow in the order given, unsorted.
  EXPECT_EQ(*to_finding(trash, 7).cleanup, Cleanup::trash({"/data/x", "/data/y", "/data/a"}));
}

TEST(ToFindingTest, FieldsAndDetails) {
  auto item = sample(Tier::RegenerableExpensive);
  item.last_activity = 1700000000;
  item.path = std::string("/data/\xff");
  const auto f = to_finding(item, 42);
  // The id has to be valid UTF-8, so the stray byte becomes the replacement character U+FFFD. The
  // path keeps the raw byte, without which the file could not be found again.
  EXPECT_EQ(f.id, "thing:/data/\xEF\xBF\xBD");
  EXPECT_EQ(f.kind, "thing");
  EXPECT_EQ(f.path, item.path);
  EXPECT_EQ(f.size_bytes, 42u);
  EXPECT_EQ(f.reason, "why");
  EXPECT_EQ(f.category, Category::AiModels);
  EXPECT_EQ(f.last_activity, 1700000000);
  // For the expensive tier, redownload_bytes defaults to the measured size of 42. An explicit
  // value replaces it below, and the plain Regenerable tier has no such key.
  EXPECT_EQ(f.details, (Json{{"name", "Thing"}, {"redownload_bytes", 42}}));

  item.redownload_bytes = 10;
  // Details set on the item override the built-in name, and an empty optional is written as null
  // instead of being left out.
  item.detail("name", "Other").detail("gone", std::optional<std::string>{}).detail("tags", std::vector<std::string>{"a"});
  EXPECT_EQ(to_finding(item, 42).details,
            (Json{{"name", "Other"}, {"redownload_bytes", 10}, {"gone", nullptr}, {"tags", {"a"}}}));
  EXPECT_EQ(to_finding(sample(Tier::Regenerable), 1).details, (Json{{"name", "Thing"}}));
}

TEST(FolderHelpersTest, ListsByOwnTypeAndRefusesLinkedFolders) {
  TempDir t;
  t.mkdir("d/sub-b");
  t.mkdir("d/sub-a");
  t.write("d/f2");
  t.write("d/f1");
  t.symlink(t / "d/sub-a", "d/link-dir");
  t.symlink(t / "d/f1", "d/link-file");
  // Links appear in neither list, even where their target would qualify, and the results are
  // sorted although sub-b and f2 were created first.
  EXPECT_EQ(subdirs(t / "d"), (std::vector<std::string>{t / "d/sub-a", t / "d/sub-b"}));
  EXPECT_EQ(files(t / "d"), (std::vector<std::string>{t / "d/f1", t / "d/f2"}));
  EXPECT_TRUE(files(t / "missing").empty());

  EXPECT_EQ(real_dir(t / "d"), t / "d");
  EXPECT_FALSE(real_dir(t / "d/link-dir"));
  EXPECT_FALSE(real_dir(t / "d/f1"));
  EXPECT_FALSE(real_dir(t / "missing"));
  // Missing paths, links and files are passed over. The first real folder wins, so d, which also
  // qualifies, is not reached.
  EXPECT_EQ(first_dir(std::vector<std::string>{t / "missing", t / "d/link-dir", t / "d/f1", t / "d/sub-b", t / "d"}),
            t / "d/sub-b");
  EXPECT_FALSE(first_dir(std::vector<std::string>{}));
}

TEST(FolderHelpersTest, TouchedAndLastUsedLookOneLevelDown) {
  TempDir t;
  t.write("d/child/grandchild");
  t.write("file");
  // A file read yesterday but modified last year counts as yesterday.
  struct timespec ts[2] = {{1'700'000'000, 0}, {1'660'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (t / "file").c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
  // The first time in the array is the access time, the second the modification time; a file takes
  // the later one.
  EXPECT_EQ(touched(t / "file"), 1'700'000'000);
  // Folders count by modification time only.
  struct timespec dts[2] = {{1'800'000'000, 0}, {1'600'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (t / "d").c_str(), dts, AT_SYMLINK_NOFOLLOW), 0);
  // The later access time is ignored here, because merely listing a folder can update it and a
  // scan would make the folder look used.
  EXPECT_EQ(touched(t / "d"), 1'600'000'000);

  t.set_mtime("d/child/grandchild", 1'900'000'000);
  t.set_mtime("d/child", 1'650'000'000);
  ASSERT_EQ(::utimensat(AT_FDCWD, (t / "d").c_str(), dts, AT_SYMLINK_NOFOLLOW), 0);
  // The child's date beats the folder's own 1'600'000'000. The grandchild is newer still but lies
  // two levels down, so it is not looked at.
  EXPECT_EQ(last_used(t / "d"), 1'650'000'000);
  EXPECT_EQ(last_used(t / "file"), 1'700'000'000);
  EXPECT_FALSE(last_used(t / "missing"));
  EXPECT_FALSE(touched(t / "missing"));
}

TEST(ParseHumanBytesTest, Table) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"1.5GB", 1'500'000'000}, {"0B", 0},          {"12.3kB", 12'300},     {"512", 512},
      {"  2 MB  ", 2'000'000},  {"1.2KiB", {}},     {"N/A", {}},            {"", {}},
      {"1.2.3MB", {}},          {"3 TB", 3'000'000'000'000}, {"0.0000001B", 0}, {"2.5b", 3},
      {"99999999999PB", UINT64_MAX},
  };
  // Units are decimal, so 12.3kB is 12300, and a bare number means bytes. Fractions round to the
  // nearest byte, with 2.5b giving 3. Binary units such as KiB are refused, and a value too large
  // is held at the maximum.
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_human_bytes(text), want) << text;
}

TEST(ParseTimestampTest, Table) {
  // All dated cases share this day; 10:30 adds 37800 seconds. An offset is subtracted, so -05:30
  // gives 37800 + 19800 = 57600 and +0100 gives 37800 - 3600 = 34200.
  const std::int64_t day = 19737LL * 86400;  // 2024-01-15
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"2024-01-15 10:30:00 +0000 UTC", day + 37800},
      {"2024-01-15 10:30:00 -05:30", day + 57600},
      {"2024-01-15 10:30:00", day + 37800},
      {"2024-01-15 10:30:00 +05", day + 37800},
      {"2024-01-15 10:30:00 +0100 CET", day + 34200},
      {"2024-01-15 10:30:00.987 +0000", day + 37800},
      {"2024-01-15T10:30:00.5Z", day + 37800},
      {" 2024-01-15T10:30:00Z ", day + 37800},
      {"2024-01-15T10:30:00+02:00", {}},
      {"1970-01-01 00:00:00 +0100", {}},
      {"", {}},
      {"2024-01-15", {}},
      {"2024-01 10:30:00", {}},
      {"2024-01-15 10:30", {}},
      {"2024-01-15 10:30:00 +0x00", {}},
      {"9223372036854775807-01-01 00:00:00", {}},
      {"2024-01-15 10:30:00 UTC", day + 37800},
  };
  // Fractions of a second are cut off. The form with a T is accepted with Z but not with an
  // offset, and a time before 1970, as the +0100 on the first day gives, has no value.
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_timestamp(text), want) << text;
}

TEST(DaysFromCivilTest, KnownDaysAndNoOverflow) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  // 30 years of 365 days plus 7 leap days reach 2000-01-01 at 10957; January and the 29 days of
  // February add 60.
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  // Months outside 1 to 12 carry into the neighbouring year: month 13 is the next January, month 0
  // the December before.
  EXPECT_EQ(days_from_civil(2023, 13, 1), days_from_civil(2024, 1, 1));
  EXPECT_EQ(days_from_civil(2024, 0, 1), days_from_civil(2023, 12, 1));
  // Nonsense fields give some number, never undefined behaviour.
  days_from_civil(INT64_MAX, INT64_MAX, INT64_MAX);
  days_from_civil(INT64_MIN, INT64_MIN, INT64_MIN);
}

}  // namespace
}  // namespace sorvane::system
