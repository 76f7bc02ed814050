/*
 * Builds small trees in a temporary folder, runs inspect_dir on them and compares the report with
 * what the file system says about the same entries. Two helpers unwrap the result, one for a
 * report and one for an error text. Tests that depend on timing pass in a StepClock, whose hook
 * acts at a chosen reading, so they need no sleep or second thread. The last two tests check the
 * order of children and the paths taken from a scan, with no files involved.
 */
#include "inspect/inspect_dir.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "fixture.h"

namespace sorvane::app::inspect {
namespace {

using sorvane::testing::TempDir;
using Clock = std::chrono::steady_clock;

// Blocks count in units of 512 bytes whatever the file system's own block size. With lstat a link
// gives its own blocks, not its target's.
std::uint64_t allocated(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

// The allowed list starts with an unrelated path, so the match has to be found past the first
// entry. A failure is recorded and an empty report returned, so the caller's own checks still run.
InspectReport inspect_ok(const std::string& path, const MonotonicClock& now = {}) {
  auto r = inspect_dir({"/elsewhere", path}, path, now);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : InspectReport{};
}

std::string inspect_error(const std::vector<std::string>& allowed, const std::string& path) {
  auto r = inspect_dir(allowed, path);
  EXPECT_FALSE(r.ok());
  return r.ok() ? "" : r.error();
}

TEST(InspectDir, KeepsTwelveLargestAndSumsTheRest) {
  TempDir t;
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 20; ++i) {
    // Sizes run from 4096 (f0) to 81920 bytes (f19), all different, so the order is settled: f8 to
    // f19 are listed and f0 to f7 make up the rest.
    const auto p = t.write_sized("big/f" + std::to_string(i), 4096u * static_cast<unsigned>(i + 1));
    sizes.push_back(allocated(p));
  }
  const auto r = inspect_ok(t / "big");
  EXPECT_EQ(r.total_children, 20u);
  ASSERT_EQ(r.children.size(), 12u);
  std::sort(sizes.rbegin(), sizes.rend());
  std::uint64_t rest = 0;
  for (std::size_t i = 12; i < sizes.size(); ++i) rest += sizes[i];
  EXPECT_EQ(r.other_bytes, rest);
  EXPECT_EQ(r.children.front().name, "f19");
  EXPECT_EQ(r.children.front().bytes, sizes.front());
  EXPECT_FALSE(r.partial);
}

TEST(InspectDir, TwelveOrFewerEntriesAreAllShown) {
  TempDir t;
  for (int i = 0; i < 12; ++i) t.write_sized("twelve/f" + std::to_string(i), 4096);
  const auto twelve = inspect_ok(t / "twelve");
  EXPECT_EQ(twelve.children.size(), 12u);
  EXPECT_EQ(twelve.total_children, 12u);
  EXPECT_EQ(twelve.other_bytes, 0u);

  const auto empty = inspect_ok(t.mkdir("empty"));
  EXPECT_TRUE(empty.children.empty());
  EXPECT_EQ(empty.total_children, 0u);
  EXPECT_EQ(empty.other_bytes, 0u);
  EXPECT_FALSE(empty.partial);
  // Compared as text, so the order of the keys counts too.
  EXPECT_EQ(to_json(empty).dump(),
            R"({"path":")" + t.path() + R"(/empty","children":[],"totalChildren":0,"otherBytes":0,"partial":false})");
}

TEST(InspectDir, SingleFileIsItsOwnChild) {
  TempDir t;
  const auto file = t.write_sized("model.bin", 8192);
  const auto r = inspect_ok(file);
  ASSERT_EQ(r.children.size(), 1u);
  EXPECT_EQ(r.children[0], (InspectChild{"model.bin", allocated(file), false}));
  EXPECT_EQ(r.total_children, 1u);
  EXPECT_EQ(r.path, file);
}

TEST(InspectDir, LinksAreNeitherFollowedNorCountedTwice) {
  TempDir t;
  const auto outside = t.write_sized("outside.bin", 1 << 20);
  t.write_sized("d/a_data", 1 << 20);
  t.hardlink("d/a_data", "d/b_data");
  t.symlink(outside, "d/c_link");
  t.symlink(t / "somewhere", "d/d_dirlink");
  t.mkdir("somewhere");
  const auto r = inspect_ok(t / "d");
  ASSERT_EQ(r.children.size(), 4u);
  // The first in name order carries the shared file; the second shows 0.
  EXPECT_EQ(r.children[0], (InspectChild{"a_data", allocated(t / "d/a_data"), false}));
  // Keeps the equality above from passing on two sizes that are both near zero.
  EXPECT_GE(r.children[0].bytes, 1u << 20);
  // The links carry their own blocks only; the second name of the file none.
  // (A long link target may take a block on some file systems: find by name.)
  const auto named = [&](const std::string& name) {
    for (const auto& c : r.children)
      if (c.name == name) return c;
    return InspectChild{};
  };
  EXPECT_EQ(named("b_data"), (InspectChild{"b_data", 0, false}));
  EXPECT_EQ(named("c_link"), (InspectChild{"c_link", allocated(t / "d/c_link"), false}));
  EXPECT_EQ(named("d_dirlink"), (InspectChild{"d_dirlink", allocated(t / "d/d_dirlink"), false}));
}

TEST(InspectDir, MountPointBelowIsListedButNotMeasured) {
  TempDir t;
  const auto mnt = t.mkdir("d/mnt");
  t.write_sized("d/file", 4096);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4m") != 0) GTEST_SKIP() << "cannot mount here";
  t.write_sized("d/mnt/inside", 1 << 20);
  const auto r = inspect_ok(t / "d");
  // Unmounted before the checks on the report: a failed ASSERT returns at once and would leave the
  // mount inside the temporary folder.
  ASSERT_EQ(::umount(mnt.c_str()), 0);
  ASSERT_EQ(r.children.size(), 2u);
  EXPECT_EQ(r.children[1], (InspectChild{"mnt", 0, true}));
}

TEST(InspectDir, SparseFileReportsAllocatedSize) {
  TempDir t;
  const auto file = t.write("sparse");
  // Extends the empty file to 64 MiB without writing data, so its length is large while hardly any
  // blocks are allocated.
  ASSERT_EQ(::truncate(file.c_str(), 64 << 20), 0);
  const auto r = inspect_ok(file);
  ASSERT_EQ(r.children.size(), 1u);
  EXPECT_LT(r.children[0].bytes, 1u << 20);
}

TEST(InspectDir, RefusalsAndErrorTexts) {
  TempDir t;
  const auto dir = t.mkdir("proj/node_modules");
  const auto link = t.symlink(dir, "link");
  // Allowed paths match by exact text: one trailing slash is enough for a refusal.
  EXPECT_EQ(inspect_error({dir}, dir + "/"), "only items from the last scan can be inspected");
  EXPECT_EQ(inspect_error({}, dir), "only items from the last scan can be inspected");
  // This path and the next are on the allowed list, so the refusal comes from what is found on
  // disk.
  EXPECT_EQ(inspect_error({link}, link), "it's a symlink; sorvane never follows those");
  EXPECT_EQ(inspect_error({t / "gone"}, t / "gone"), "can't read it: No such file or directory (os error 2)");
}

// The clock is read before every status query, so a test clock can both run
// out the time and change the tree between two steps of the walk.
struct StepClock {
  Clock::time_point start = Clock::now();
  int calls = 0;
  std::function<void(int)> on_call;
  // The returned function holds a pointer to this object, which must outlive it. The hook runs
  // before start is returned, so a change it makes already shows in that same reading.
  MonotonicClock fn() {
    return [this] {
      ++calls;
      if (on_call) on_call(calls);
      return start;
    };
  }
};

TEST(InspectDir, DeadlineLeavesLaterEntriesUnmeasuredButNamed) {
  TempDir t;
  for (const char* n : {"a", "b", "c", "d"}) t.write_sized(std::string("tree/") + n + "/data", 1 << 16);
  StepClock clock;
  // Call 1 sets the deadline and "a" takes two checks (its folder, its file);
  // from the fourth on the time is up.
  clock.on_call = [&](int n) {
    // Readings 1 to 3 give the same instant, the fourth is 3 seconds later and the fifth 6. This
    // works as long as the walk's time limit is not above 3 seconds.
    if (n > 3) clock.start += std::chrono::seconds(3);
  };
  const auto r = inspect_ok(t / "tree", clock.fn());
  EXPECT_TRUE(r.partial);
  ASSERT_EQ(r.total_children, 4u);
  ASSERT_EQ(r.children.size(), 4u);
  EXPECT_EQ(r.children[0].name, "a");
  EXPECT_GE(r.children[0].bytes, 1u << 16);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(r.children[i].bytes, 0u) << r.children[i].name;
    EXPECT_TRUE(r.children[i].dir) << r.children[i].name;
  }
}

TEST(InspectDir, FolderSwappedForLinkMidWalkIsNotFollowed) {
  TempDir t;
  t.write_sized("root/sub/inner/small", 4096);
  // Both trees have a folder named "inner", so a walk that went back through the path would find
  // one and report 4 MiB without any error.
  t.write_sized("outside/inner/huge", 4 << 20);
  StepClock clock;
  // Call 2 comes after "sub" was opened and listed: move it away and put a
  // link to a much larger tree in its place. Its entries are still reached
  // through the descriptor of the folder that was listed.
  clock.on_call = [&](int n) {
    // The swap must happen once: on a second go root/sub would be the link, and renaming a link
    // onto the folder "moved" fails.
    if (n != 3) return;
    ASSERT_EQ(std::rename((t / "root/sub").c_str(), (t / "moved").c_str()), 0);
    t.symlink(t / "outside", "root/sub");
  };
  const auto r = inspect_ok(t / "root", clock.fn());
  ASSERT_EQ(r.children.size(), 1u);
  EXPECT_EQ(r.children[0].bytes, sorvane::testing::du_bytes(t / "moved"));
  EXPECT_LT(r.children[0].bytes, 1u << 20);
}

TEST(SortChildren, BytesDescendingThenNameInByteOrder) {
  // The last name starts with byte 0xC3, which must sort as unsigned, after the ASCII letters: B
  // (0x42), a (0x61), b (0x62), then 0xC3.
  std::vector<InspectChild> c = {{"b", 5, false}, {"a", 5, false}, {"B", 5, false}, {"z", 9, false}, {"\xC3\xA9", 5, false}};
  sort_children(c);
  std::vector<std::string> names;
  for (const auto& x : c) names.push_back(x.name);
  EXPECT_EQ(names, (std::vector<std::string>{"z", "B", "a", "b", "\xC3\xA9"}));
}

TEST(FindingPaths, TakesTextPathsOfObjectFindingsInOrder) {
  // A finding that is no object, or whose path is missing or not text, is passed over without
  // losing the ones after it.
  const auto scan = nlohmann::json::parse(
      R"({"report":{"findings":[{"path":"/a"},7,{"path":3},{"id":"x"},{"path":"/b"}]}})");
  EXPECT_EQ(finding_paths(scan), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(finding_paths(std::nullopt).empty());
  EXPECT_TRUE(finding_paths(nlohmann::json::parse(R"({"report":{"findings":{}}})")).empty());
  EXPECT_TRUE(finding_paths(nlohmann::json::parse(R"({"findings":[{"path":"/a"}]})")).empty());
}

}  // namespace
}  // namespace sorvane::app::inspect
