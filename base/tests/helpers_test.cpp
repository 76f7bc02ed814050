/*
 * Tests the base helpers for UTF-8 repair, paths, entry identity, dates, checked integers and the
 * thread pool. Several tests walk a table and attach the case to the failure message, so one run
 * shows each case that fails. The identity test works on real entries in a temporary folder, and
 * the pool tests start real threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <unistd.h>
#include <sched.h>

#include <thread>

#include "base/fs_meta.h"
#include "base/parse_int.h"
#include "base/paths.h"
#include "base/rfc3339.h"
#include "base/thread_pool.h"
#include "base/utf8.h"
#include "fixture.h"

namespace sorvane {
namespace {

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in, out;
  };
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xFF", R},
      {"\xC3", R},                          // lone lead byte
      {"\xE2\x82", R},                      // truncated three-byte sequence: one subpart
      {"\xE2\x82\x41", R + "A"},
      {"\xF0\x9F\x98", R},                  // truncated four-byte sequence
      {"\xED\xA0\x80", R + R + R},          // surrogate: lead byte's range fails at once
      {"\xC0\xAF", R + R},                  // overlong
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"a\x80" "b", "a" + R + "b"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.in)));
  }
}

TEST(Paths, CompareComponentWise) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  // Empty and "." components and trailing slashes do not count, so /x//y/ equals /x/y. A folder
  // sorts before what lies below it.
  const Case cases[] = {
      {"a/b", "a-b", -1},  // "/" separates, so "a" < "a-b"
      {"/x//y/", "/x/y", 0},
      {"/x/./y", "/x/y", 0},
      {"/x", "/x/y", -1},
      {"x", "/x", 1},  // relative never equals absolute
      {"/b", "/a/z", 1},
      {"/", "/", 0},
  };
  for (const auto& c : cases) {
    const int r = compare_paths(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(Paths, AtOrBelow) {
  struct Case {
    const char *path, *dir;
    bool expected;
  };
  // /home/user begins with the text /home/u but not with its components, so a plain prefix test
  // would be wrong. The root holds /anything, while an empty dir holds nothing.
  const Case cases[] = {
      {"/home/u/code", "/home/u", true}, {"/home/u", "/home/u/", true}, {"/home/user", "/home/u", false},
      {"/home", "/home/u", false},       {"/anything", "/", true},      {"/a/b", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(at_or_below(c.path, c.dir), c.expected) << c.path << " in " << c.dir;
}

TEST(Paths, StrictlyBelowAndRelative) {
  struct Case {
    const char *path, *dir;
    std::optional<std::string> rel;  // none: not strictly below
  };
  const Case cases[] = {
      {"/a/b/c", "/a", "b/c"},       {"/a//b/./c/", "/a/", "b/c"}, {"/a", "/a/", std::nullopt},
      {"/a/./", "/a", std::nullopt}, {"/ab/c", "/a", std::nullopt}, {"/x", "/", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relative_below(c.path, c.dir), c.rel) << c.path << " in " << c.dir;
    // Both functions must agree, also in saying no when path and dir are the same folder in
    // different spellings.
    EXPECT_EQ(strictly_below(c.path, c.dir), c.rel.has_value()) << c.path << " in " << c.dir;
  }
}

TEST(Paths, NamesAndParents) {
  EXPECT_EQ(file_name("/a/b/"), "b");
  EXPECT_EQ(file_name("/"), "");
  EXPECT_EQ(parent_path("/a/b"), "/a");
  EXPECT_EQ(parent_path("/a"), "/");
  EXPECT_EQ(join_path("/a/", "b"), "/a/b");
  // Spellings of one path count as duplicates and the first given stays: /a//x is kept and /a/x
  // dropped. Component order puts /a/b before /a-b, although '-' comes before '/' as a byte.
  std::vector<std::string> v = {"/b", "/a//x", "/a/x", "/a-b", "/a/b"};
  sort_unique_paths(v);
  EXPECT_EQ(v, (std::vector<std::string>{"/a/b", "/a//x", "/a-b", "/b"}));
}

// Inode numbers come back soon after a delete; the birth time tells the
// new object from the old where both sides have one.
TEST(EntryIdentity, SameObjectOnlyWithMatchingEvidence) {
  // The values are device, inode and birth time, in that order.
  const fs::EntryIdentity moved{8, 100, 1000};
  struct Case {
    const char* what;
    fs::EntryIdentity now;
    bool same;
  };
  const Case cases[] = {
      {"the very object", {8, 100, 1000}, true},
      {"inode given again to a new object", {8, 100, 2000}, false},
      {"another inode", {8, 101, 1000}, false},
      {"another device", {9, 100, 1000}, false},
      {"no birth time there", {8, 100, std::nullopt}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(fs::same_entry(moved, c.now), c.same) << c.what;
  // A birth time missing on either side is no evidence against a match, so device and inode
  // decide.
  EXPECT_TRUE(fs::same_entry({8, 100, std::nullopt}, {8, 100, 5}));
  EXPECT_FALSE(fs::same_entry({8, 100, std::nullopt}, {8, 7, 5}));

  // A rename keeps the identity; a link's own entry is read, not its target.
  testing::TempDir dir;
  const auto before = fs::entry_identity(dir.mkdir("a"));
  // The test must stop here on failure, because before is dereferenced below.
  ASSERT_TRUE(before);
  ASSERT_EQ(::rename((dir / "a").c_str(), (dir / "b").c_str()), 0);
  EXPECT_EQ(fs::entry_identity(dir / "b"), before);
  dir.symlink("b", "l");
  // The link l points to b, so equal inodes would mean that it had been followed.
  EXPECT_NE(fs::entry_identity(dir / "l")->inode, before->inode);
  EXPECT_FALSE(fs::entry_identity(dir / "a"));
}

TEST(Rfc3339, WholeSecondsInUtc) {
  // 1709285405 is 19783 days and 34205 seconds, and those seconds are 9 hours, 30 minutes and 5
  // seconds.
  EXPECT_EQ(rfc3339_utc(1709285405), "2024-03-01T09:30:05Z");
  EXPECT_EQ(rfc3339_utc(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(whole_secs(1709285405.999), 1709285405);
  EXPECT_FALSE(whole_secs(1e300).has_value());
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2024, 3, 1), 19783);
}

TEST(ParseInt, Checked) {
  EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);
  EXPECT_FALSE(parse_u64("18446744073709551616"));
  for (const char* bad : {"", "-1", "+1", " 1", "1x", "0x10"}) EXPECT_FALSE(parse_u64(bad)) << bad;
  EXPECT_EQ(parse_i64("-9223372036854775808"), INT64_MIN);
  EXPECT_FALSE(parse_i64("-"));
  EXPECT_FALSE(u64_from_double(-1.0));
  // This double is exactly 2^64, the first value that no longer fits; UINT64_MAX itself has no
  // exact double.
  EXPECT_FALSE(u64_from_double(1.8446744073709552e19));
  EXPECT_FALSE(i64_from_double(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(u64_from_double(3.9), 3u);
  EXPECT_EQ(saturating_add(UINT64_MAX, 1), UINT64_MAX);
  // The true product is about 1.5 times UINT64_MAX, so it must stop at the maximum instead of
  // wrapping.
  EXPECT_EQ(saturating_mul(UINT64_MAX / 2, 3), UINT64_MAX);
}

TEST(ThreadPool, RunsJobsOnNamedThreads) {
  auto pool = ThreadPool::create("sorvane-test-", 3);
  ASSERT_TRUE(pool.ok());
  std::vector<std::future<std::string>> names;
  for (int i = 0; i < 12; ++i)
    names.push_back((*pool)->submit([] {
      // 16 bytes hold the longest Linux thread name, 15 bytes, and its terminating NUL. The prefix
      // takes 13, so a one-digit index is not cut off.
      char buf[16] = {};
      pthread_getname_np(pthread_self(), buf, sizeof buf);
      return std::string(buf);
    }));
  for (auto& f : names) EXPECT_EQ(f.get().rfind("sorvane-test-", 0), 0u);
  // The exception must come out of get() in the caller instead of ending the process from the
  // worker's thread.
  auto failing = (*pool)->submit([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(ThreadPool, GitPoolFollowsTheCpusThisProcessMayUse) {
  struct Case {
    std::size_t cpus, threads;
  } cases[] = {{16, 8}, {8, 8}, {2, 2}, {1, 1}, {0, 4}};
  for (const auto& c : cases) EXPECT_EQ(ThreadPool::git_threads_for(c.cpus), c.threads) << c.cpus;

  // The affinity mask counts, not the machine: a thread bound to one CPU sees one.
  cpu_set_t mine;
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &mine)) ++first;
  std::size_t seen = 0;
  // A separate thread takes the narrow mask, so the test's own thread keeps its full one for the
  // last check. If the mask cannot be set, seen stays 0 and the test fails.
  std::thread bound([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) seen = ThreadPool::available_cpus();
  });
  bound.join();
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(ThreadPool::available_cpus(), static_cast<std::size_t>(CPU_COUNT(&mine)));
}

}  // namespace
}  // namespace sorvane
