#include "sorvane/size.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "fixture.h"

namespace sorvane {
namespace {

using testing::du_bytes;
using testing::TempDir;

std::uint64_t own_blocks(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

DevIno id_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return DevIno{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Sizer plain(const std::string& root) {
  auto s = Sizer::create(root);
  EXPECT_TRUE(s.ok()) << root;
  return std::move(s).value();
}

Sizer collecting(const std::string& root) {
  auto s = Sizer::create(root, Sizer::Links::Collect);
  EXPECT_TRUE(s.ok()) << root;
  return std::move(s).value();
}

// Three measured items A, B, C below items/, with hard links inside A
// (three names of one file), across A and B, and across B and C; a symbolic
// link in A to a large folder outside the items; odd-sized, sparse and
// one-byte files.
class SizeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    t.write_sized("big/blob", 2'000'000);
    t.write_sized("items/A/f1", 10'000);
    t.write_sized("items/A/h1", 5'000);
    t.hardlink("items/A/h1", "items/A/sub/h1b");
    t.hardlink("items/A/h1", "items/A/sub2/h1c");
    t.write_sized("items/A/shared", 8'000);
    t.write("items/A/tiny", "x");
    const int fd = ::open((t / "items/A/sparse").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 10'000'000), 0);
    ::close(fd);
    t.symlink(t / "big", "items/A/link-big");
    t.write_sized("items/A/node_modules/pkg/index.js", 3'000);
    t.write_sized("items/A/a/b/x", 1'000);
    t.write_sized("items/A/a-b/y", 2'000);
    t.mkdir("items/A/empty");
    t.hardlink("items/A/shared", "items/B/shared-link");
    t.write_sized("items/B/own", 4'000);
    t.write_sized("items/B/bc", 6'000);
    t.hardlink("items/B/bc", "items/C/bc-link");
    t.write_sized("items/C/solo", 700);
  }
  TempDir t;
};

TEST_F(SizeTree, PlainTotalsEqualDuToTheByte) {
  for (const char* rel : {"", "items", "items/A", "items/B", "items/C", "items/A/sub", "items/A/empty",
                          "items/A/tiny", "items/A/sparse", "items/A/f1"}) {
    SCOPED_TRACE(rel);
    const std::string p = *rel ? t / rel : t.path();
    Sizer s = plain(p);
    EXPECT_EQ(s.size_of(p), du_bytes(p));
    EXPECT_EQ(size::allocated_size(p), du_bytes(p));
    EXPECT_EQ(s.errors(), 0u);
  }
  // Allocation, not length: a sparse file of 10 MB occupies almost nothing.
  EXPECT_LT(size::allocated_size(t / "items/A/sparse"), 1'000'000u);
  EXPECT_GT(size::allocated_size(t / "items/A/tiny"), 1u);
}

TEST_F(SizeTree, SymbolicLinksAreNeverFollowed) {
  const std::string link = t / "items/A/link-big";
  EXPECT_EQ(size::allocated_size(link), own_blocks(link));
  // The link's large target adds nothing to the folder holding the link.
  EXPECT_LT(size::allocated_size(t / "items/A"), 2'000'000u);
  Sizer s = plain(link);
  const SplitMeasure m = s.measure_split(link, [](const Child&, std::uint32_t) { return Split::Search; });
  EXPECT_TRUE(m.records.empty());
  EXPECT_EQ(m.total, own_blocks(link));
}

TEST_F(SizeTree, EachSizerCountsASharedFileOnce) {
  const std::string a = t / "items/A", b = t / "items/B";
  // One Sizer over both: the shared file once (what du does over both).
  Sizer both = plain(t / "items");
  const std::uint64_t together = both.size_of(a) + both.size_of(b);
  // A Sizer each: the shared file counts in both.
  const std::uint64_t separate = plain(a).size_of(a) + plain(b).size_of(b);
  EXPECT_EQ(separate, du_bytes(a) + du_bytes(b));
  EXPECT_EQ(separate - together, own_blocks(t / "items/A/shared"));
}

TEST_F(SizeTree, CollectingLeavesSharedFilesToAttribution) {
  std::vector<LinkMap> maps;
  std::uint64_t totals = 0;
  for (const char* item : {"items/A", "items/B", "items/C"}) {
    Sizer s = collecting(t / item);
    totals += s.size_of(t / item);
    maps.push_back(s.take_links());
    EXPECT_TRUE(s.take_links().empty());  // drained
  }
  const std::uint64_t h1 = own_blocks(t / "items/A/h1");
  const std::uint64_t shared = own_blocks(t / "items/A/shared");
  const std::uint64_t bc = own_blocks(t / "items/B/bc");

  // Three names of h1 inside A appear once.
  EXPECT_EQ(maps[0], (LinkMap{{id_of(t / "items/A/h1"), h1}, {id_of(t / "items/A/shared"), shared}}));
  EXPECT_EQ(maps[1].size(), 2u);
  EXPECT_EQ(maps[2], (LinkMap{{id_of(t / "items/B/bc"), bc}}));

  // A shared file goes wholly to the first item in the caller's order.
  EXPECT_EQ(size::attribute_links(maps), (std::vector<std::uint64_t>{h1 + shared, bc, 0}));
  EXPECT_EQ(size::attribute_links({maps[2], maps[1], maps[0]}), (std::vector<std::uint64_t>{bc, shared, h1}));

  // Totals without shared files plus the shares is the whole, as du sees it.
  const auto shares = size::attribute_links(maps);
  EXPECT_EQ(totals + shares[0] + shares[1] + shares[2], du_bytes(t / "items") - own_blocks(t / "items"));
  // Plain mode collects nothing.
  Sizer p = plain(t / "items/A");
  p.size_of(t / "items/A");
  EXPECT_TRUE(p.take_links().empty());
}

TEST_F(SizeTree, MeasureSplitRecordsArtifactsSortedByComponents) {
  std::mutex mu;
  std::vector<std::pair<std::string, std::uint32_t>> asked;
  const Classifier classify = [&](const Child& c, std::uint32_t depth) {
    {
      std::lock_guard l(mu);
      asked.emplace_back(c.name, depth);
    }
    EXPECT_TRUE(c.is_dir);
    EXPECT_TRUE(c.meta.has_value());
    if (c.name == "node_modules" || c.name == "a-b" || (c.name == "b" && depth == 2)) return Split::Artifact;
    if (c.name == "sub") return Split::Whole;
    return Split::Search;
  };
  const std::string a = t / "items/A";
  Sizer s = plain(a);
  const SplitMeasure m = s.measure_split(a, classify);

  EXPECT_EQ(m.total, du_bytes(a));
  // "a/b" before "a-b", although a byte comparison puts '-' before '/'.
  const std::vector<SizeRecord> expected = {
      {a + "/a/b", du_bytes(a + "/a/b")},
      {a + "/a-b", du_bytes(a + "/a-b")},
      {a + "/node_modules", du_bytes(a + "/node_modules")},
  };
  EXPECT_EQ(m.records, expected);

  // Nothing below a Whole or Artifact folder is asked about.
  std::map<std::string, std::uint32_t> by_name(asked.begin(), asked.end());
  EXPECT_EQ(by_name.count("pkg"), 0u);
  EXPECT_EQ(by_name["a"], 1u);
  EXPECT_EQ(by_name["b"], 2u);
  EXPECT_EQ(asked.size(), 7u);  // sub, sub2, node_modules, a, a-b, empty, b
}

TEST_F(SizeTree, MeasureSplitOfAFileIsItsSizeWithoutRecords) {
  const std::string f = t / "items/A/f1";
  Sizer s = plain(f);
  const SplitMeasure m = s.measure_split(f, [](const Child&, std::uint32_t) { return Split::Artifact; });
  EXPECT_TRUE(m.records.empty());
  EXPECT_EQ(m.total, du_bytes(f));
}

TEST(Sizer, MissingPaths) {
  TempDir t;
  const std::string missing = t / "nope";
  EXPECT_EQ(size::allocated_size(missing), 0u);
  auto failed = Sizer::create(missing);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, ENOENT);
  EXPECT_FALSE(Sizer::create(missing, Sizer::Links::Collect).ok());

  Sizer s = plain(t.path());
  EXPECT_EQ(s.size_of(missing), 0u);
  EXPECT_EQ(s.measure_split(missing, [](const Child&, std::uint32_t) { return Split::Search; }).total, 0u);
  EXPECT_EQ(s.errors(), 2u);
}

TEST(Sizer, UnreadableSubFolderCountsAnErrorAndNothingElse) {
  TempDir t;
  t.write_sized("x/denied/inside", 50'000);
  t.mkdir("x/denied/deeper");
  t.write_sized("x/ok/file", 20'000);
  t.write_sized("x/top", 3'000);
  const std::string x = t / "x";
  const std::uint64_t expected = du_bytes(x) - du_bytes(x + "/denied");
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((x + "/denied").c_str(), 0), 0);

  std::uint64_t total = 0, errors = 0;
  {
    testing::ModeBitsEnforced enforced;
    if (!enforced.ok()) GTEST_SKIP() << "could not drop root's ids";
    Sizer s = plain(x);
    total = s.size_of(x);
    errors = s.errors();
  }
  // The folder adds nothing, not even its own allocation; the rest is measured.
  EXPECT_EQ(total, expected);
  EXPECT_EQ(errors, 1u);
}

// A chain of folders whose full path passes PATH_MAX cannot be opened by
// path: it is measured relative to open folders, to the last byte.
TEST(Sizer, TreeDeeperThanPathMaxIsMeasuredWhole) {
  TempDir t;
  const std::string name(200, 'd');
  std::vector<int> chain{::open(t.mkdir("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_GE(chain.back(), 0);
  std::size_t length = (t / "deep").size();
  while (length < 3 * PATH_MAX) {
    ASSERT_EQ(::mkdirat(chain.back(), name.c_str(), 0755), 0);
    chain.push_back(::openat(chain.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(chain.back(), 0);
    length += name.size() + 1;
  }
  const int file = ::openat(chain.back(), "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  const std::string data(300'000, 'x');
  ASSERT_EQ(::write(file, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(file);

  Sizer s = plain(t / "deep");
  const std::uint64_t total = s.size_of(t / "deep");
  EXPECT_EQ(s.errors(), 0u);
  EXPECT_EQ(total, du_bytes(t / "deep"));
  EXPECT_GE(total, 300'000u);

  // The fixture's own removal goes by path; take the chain down from below.
  ::unlinkat(chain.back(), "bottom", 0);
  for (std::size_t i = chain.size() - 1; i > 0; --i) {
    ::close(chain[i]);
    EXPECT_EQ(::unlinkat(chain[i - 1], name.c_str(), AT_REMOVEDIR), 0);
  }
  ::close(chain.front());
}

TEST(Sizer, OtherDevicesAreLeftOut) {
  TempDir t;
  t.write_sized("x/file", 9'000);
  t.mkdir("x/mnt");
  const std::string x = t / "x", mnt = t / "x/mnt";
  const std::uint64_t expected = du_bytes(x) - own_blocks(mnt);
  if (::mount("sorvane-test", mnt.c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  t.write_sized("x/mnt/on-tmpfs", 100'000);
  Sizer s = plain(x);
  const std::uint64_t total = s.size_of(x);
  const std::uint64_t errors = s.errors();
  auto listing = size::list_dir(x);
  ::umount2(mnt.c_str(), MNT_DETACH);
  // Neither the mount point nor anything below it, and no error for it.
  EXPECT_EQ(total, expected);
  EXPECT_EQ(errors, 0u);
  ASSERT_TRUE(listing.ok());
  for (const auto& c : listing->children) {
    if (c.name == "mnt") {
      EXPECT_TRUE(c.other_device);
    }
  }
}

TEST(Sizer, ASingleSubFolderIsMeasuredOnTheCallingThread) {
  TempDir t;
  t.write("x/only/a/f", "1");
  t.write("x/only/b/f", "1");
  std::mutex mu;
  std::map<std::string, std::thread::id> thread_of;
  const Classifier classify = [&](const Child& c, std::uint32_t) {
    std::lock_guard l(mu);
    thread_of[c.name] = std::this_thread::get_id();
    return Split::Search;
  };
  Sizer s = plain(t / "x");
  s.measure_split(t / "x", classify);
  // "only" is asked by x's task, "a" and "b" by only's: the same thread.
  ASSERT_EQ(thread_of.size(), 3u);
  EXPECT_EQ(thread_of["only"], std::this_thread::get_id());
  EXPECT_EQ(thread_of["a"], thread_of["only"]);
  EXPECT_EQ(thread_of["b"], thread_of["only"]);
}

TEST(Sizer, ListDirReportsEveryEntryByItsOwnType) {
  TempDir t;
  t.write_sized("x/f", 5'000);
  t.hardlink("x/f", "x/g");
  t.mkdir("x/d");
  t.symlink(t / "x/d", "x/l");
  auto l = size::list_dir(t / "x");
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->bytes, own_blocks(t / "x"));
  EXPECT_EQ(l->errors, 0u);
  std::map<std::string, Child> by_name;
  for (const auto& c : l->children) by_name[c.name] = c;
  ASSERT_EQ(by_name.size(), 4u);
  EXPECT_FALSE(by_name["f"].is_dir);
  EXPECT_EQ(by_name["f"].nlink, 2u);
  EXPECT_EQ(by_name["f"].bytes, own_blocks(t / "x/f"));
  EXPECT_FALSE(by_name["f"].meta.has_value());
  EXPECT_TRUE(by_name["d"].is_dir);
  EXPECT_EQ(by_name["d"].nlink, 1u);
  ASSERT_TRUE(by_name["d"].meta.has_value());
  EXPECT_EQ(by_name["d"].meta->bytes, own_blocks(t / "x/d"));
  EXPECT_FALSE(by_name["d"].other_device);
  EXPECT_FALSE(by_name["l"].is_dir);  // a link to a folder is not a folder

  EXPECT_FALSE(size::list_dir(t / "missing").ok());
}

}  // namespace
}  // namespace sorvane
