/*
 * Builds folder trees in temporary directories, walks them with walk::walk and compares what the
 * visitor saw with the returned WalkStats. Seen supplies the visitor and records folders, depths
 * and entries under a lock, because calls may come from several threads; the tests read it after
 * the walk has returned. The progress types either ignore reports or add them up. Further tests
 * cover the helpers for skip names, skip paths and reading one folder.
 */
#include "sorvane/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>

#include "base/paths.h"
#include "fixture.h"

namespace sorvane {
namespace {

using testing::TempDir;

// Everything a walk showed its visitor, and in which order folders came.
struct Seen {
  // Guards the members below while a walk runs. visited() and kind() take no lock, so call them
  // after the walk has returned.
  std::mutex mu;
  std::vector<std::string> order;
  std::map<std::string, std::uint32_t> depth;
  std::map<std::string, std::vector<Entry>> entries;
  std::vector<std::string> parent_missing;  // folders visited before their parent

  // The returned function keeps a pointer to this object, so Seen must outlive the walk. The roots
  // are copied in because a root's parent is not walked and must not be reported as missing.
  walk::Visitor visitor(const std::set<std::string>& roots) {
    return [this, roots](const std::string& dir, std::uint32_t d, const std::vector<Entry>& e) {
      std::lock_guard l(mu);
      // This has to run before the folder's own entries are stored, and under the same lock, so
      // that it sees exactly the folders that came earlier.
      if (!roots.count(dir) && !entries.count(parent_path(dir))) parent_missing.push_back(dir);
      order.push_back(dir);
      depth[dir] = d;
      // A folder seen twice is overwritten here, while order keeps both visits.
      entries[dir] = e;
    };
  }
  bool visited(const std::string& dir) const { return entries.count(dir) > 0; }
  // Gives nullopt both for a folder that was not visited and for a name it does not hold, so a
  // negative check means little unless another check shows the visit.
  std::optional<EntryKind> kind(const std::string& dir, const std::string& name) const {
    auto it = entries.find(dir);
    if (it == entries.end()) return std::nullopt;
    for (const auto& e : it->second)
      if (e.name == name) return e.kind;
    return std::nullopt;
  }
};

// Ignores everything; tests override what they watch.
struct QuietProgress : Progress {
  void start(Phase, std::optional<std::uint64_t>) const override {}
  void advance(std::uint64_t) const override {}
  void finish(Phase) const override {}
  void detector_finished(std::string_view, Category, std::uint64_t, const std::optional<std::string>&) const override {}
  void detector_findings(std::string_view, Category, const std::vector<Finding>&) const override {}
};

// Counts advance calls, which may come from several pool threads.
struct CountingProgress : QuietProgress {
  void advance(std::uint64_t n) const override { count += n; }
  // Mutable because advance() is const in the interface, atomic because pool threads may add at
  // the same time.
  mutable std::atomic<std::uint64_t> count{0};
};

// Skip names stay as in the defaults; skip paths start out empty, and a test that needs some sets
// them itself.
WalkOptions options(std::uint32_t max_depth) {
  WalkOptions o = WalkOptions::defaults();
  o.skip_paths.clear();
  o.max_depth = max_depth;
  return o;
}

TEST(Walker, DefaultSkipNamesAreTheFixed37) {
  const auto& names = walk::default_skip_names();
  ASSERT_EQ(names.size(), 37u);
  EXPECT_EQ(names.front(), ".git");
  EXPECT_EQ(names[13], "Library");
  EXPECT_EQ(names.back(), ".Spotlight-V100");
  // A set drops duplicates, so a size of 37 shows that the names are all different.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 37u);
  for (const auto& n : names) EXPECT_TRUE(walk::is_default_skip_name(n)) << n;
  // The comparison respects case: "Library" is on the list, "library" is not.
  EXPECT_FALSE(walk::is_default_skip_name("library"));
  EXPECT_EQ(WalkOptions::defaults().max_depth, 8u);
}

TEST(Walker, ListsEntriesByOwnTypeAndEntersOnlyPlainFolders) {
  TempDir t;
  t.write("proj/a.txt", "x");
  t.mkdir("proj/src/deep");
  t.mkdir("proj/library/inner");     // lower case: entered
  t.mkdir("proj/Library/inner");     // skip name: listed, never entered
  t.mkdir("proj/node_modules/pkg");
  t.mkdir("proj/.git/objects");
  t.mkdir("big/sub");
  // big lies outside the root, so big/sub could be reached through this link alone.
  t.symlink(t / "big", "proj/link-to-big");
  t.symlink(t / "proj", "proj/src/loop");  // a loop cannot make the walk run forever
  // A fifo is neither file, folder nor link, which makes it the sample for EntryKind::Other.
  ASSERT_EQ(::mkfifo((t / "proj/fifo").c_str(), 0600), 0);

  Seen seen;
  CountingProgress progress;
  const std::string root = t / "proj";
  const WalkStats stats = walk::walk({root}, options(8), progress, seen.visitor({root}));

  EXPECT_TRUE(seen.parent_missing.empty());
  EXPECT_EQ(seen.kind(root, "a.txt"), EntryKind::File);
  EXPECT_EQ(seen.kind(root, "src"), EntryKind::Dir);
  EXPECT_EQ(seen.kind(root, "link-to-big"), EntryKind::Symlink);
  EXPECT_EQ(seen.kind(root, "fifo"), EntryKind::Other);
  EXPECT_EQ(seen.kind(root, "node_modules"), EntryKind::Dir);
  EXPECT_EQ(seen.kind(root, ".git"), EntryKind::Dir);
  // The system reports "." and ".." for every folder. They must be filtered out, or the walk could
  // enter itself and its parent.
  EXPECT_FALSE(seen.kind(root, ".").has_value());
  EXPECT_FALSE(seen.kind(root, "..").has_value());

  // Five folders are entered. Library, node_modules and .git are listed in the root but not
  // entered, and neither link is followed.
  const std::set<std::string> expected = {root, root + "/src", root + "/src/deep", root + "/library",
                                          root + "/library/inner"};
  // Compared as a set because the order may vary between threads. A set would hide a double visit,
  // which the folder count below catches.
  EXPECT_EQ(std::set<std::string>(seen.order.begin(), seen.order.end()), expected);
  EXPECT_EQ(seen.depth[root], 0u);
  EXPECT_EQ(seen.depth[root + "/src/deep"], 2u);
  EXPECT_EQ(stats.folders, expected.size());
  EXPECT_EQ(progress.count.load(), expected.size());
  EXPECT_EQ(stats.permission_denied, 0u);
  EXPECT_EQ(stats.other_errors, 0u);
}

TEST(Walker, DepthLimit) {
  TempDir t;
  t.mkdir("r/a/b/c");
  const std::string r = t / "r";
  // The root has depth 0, so a, b and c have depths 1, 2 and 3. A limit of 2 lists r, a and b,
  // which makes 3 folders; a limit of 9 still gives 4 because no more exist.
  const struct {
    std::uint32_t max_depth;
    std::uint64_t folders;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {9, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_depth);
    Seen seen;
    const WalkStats s = walk::walk({r}, options(c.max_depth), NoProgress::instance(), seen.visitor({r}));
    EXPECT_EQ(s.folders, c.folders);
    // The deepest listed folder is still shown with its entries.
    if (c.max_depth == 1) {
      EXPECT_EQ(seen.kind(r + "/a", "b"), EntryKind::Dir);
    }
  }
}

TEST(Walker, Roots) {
  TempDir t;
  t.mkdir("node_modules/x");
  t.mkdir(".git/refs");
  t.mkdir("real/sub");
  t.write("file", "x");
  t.symlink(t / "real", "root-link");

  struct Case {
    const char* name;
    std::vector<std::string> roots;
    std::uint64_t folders, other_errors;
  };
  // Skip names do not apply to roots, so node_modules and .git are walked with their one subfolder
  // each. A repeated root is not merged: real and sub count twice, giving 4. A link is followed
  // when it is itself the root, unlike a link met during the walk.
  const std::vector<Case> cases = {
      {"empty list", {}, 0, 0},
      {"root named node_modules is walked", {t / "node_modules"}, 2, 0},
      {"root named .git is walked", {t / ".git"}, 2, 0},
      {"same root twice is walked twice", {t / "real", t / "real"}, 4, 0},
      {"missing root counts nothing", {t / "missing"}, 0, 0},
      {"root that is a file is an error", {t / "file"}, 0, 1},
      {"root that is a link to a folder is listed", {t / "root-link"}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> calls{0};
    const WalkStats s = walk::walk(c.roots, options(8), NoProgress::instance(),
                                   [&](const std::string&, std::uint32_t, const std::vector<Entry>&) { ++calls; });
    EXPECT_EQ(s.folders, c.folders);
    // One visitor call belongs to each counted folder; a root that cannot be listed gets none.
    EXPECT_EQ(static_cast<std::uint64_t>(calls.load()), c.folders);
    EXPECT_EQ(s.permission_denied, 0u);
    EXPECT_EQ(s.other_errors, c.other_errors);
  }
}

TEST(Walker, SkipPathsStopAtExactlyThatFolder) {
  TempDir t;
  t.mkdir("r/a/inner");
  // "ab" begins with the skipped path as a string and b/a ends in the same name, so neither a
  // prefix test nor a name test would pass here.
  t.mkdir("r/ab");
  t.mkdir("r/b/a");
  const std::string r = t / "r";

  WalkOptions o = options(8);
  o.skip_paths = {r + "//a/"};  // separators and a trailing "/" make no difference
  Seen seen;
  walk::walk({r}, o, NoProgress::instance(), seen.visitor({r}));
  EXPECT_FALSE(seen.visited(r + "/a"));
  EXPECT_FALSE(seen.visited(r + "/a/inner"));
  EXPECT_TRUE(seen.visited(r + "/ab"));
  EXPECT_TRUE(seen.visited(r + "/b/a"));
  EXPECT_EQ(seen.kind(r, "a"), EntryKind::Dir);  // still an entry of its parent

  // A root equal to a skip path is not walked; a root inside one still is.
  o.skip_paths = {r};
  Seen seen2;
  const WalkStats s = walk::walk({r, r + "/b"}, o, NoProgress::instance(), seen2.visitor({r, r + "/b"}));
  EXPECT_FALSE(seen2.visited(r));
  EXPECT_TRUE(seen2.visited(r + "/b"));
  // The two folders are r/b and r/b/a. They are reached through the second root, because the
  // skipped first root is not opened to find them.
  EXPECT_EQ(s.folders, 2u);
}

TEST(Walker, FoldersThatCannotBeListedAreCountedByCause) {
  TempDir t;
  t.mkdir("r/denied/below");
  t.mkdir("r/gone");
  t.mkdir("r/broken");
  t.mkdir("r/fine");
  const std::string r = t / "r";

  // A root process ignores mode bits, so the failures are injected where
  // the walk opens folders.
  WalkOptions o = options(8);
  // May be called from several threads, so it changes nothing but its own locals and errno, which
  // each thread has for itself. Folders without an injected error go to the real open with the
  // flags unchanged.
  o.open_folder = [&](const char* path, int flags) {
    const std::string p(path);
    int err = 0;
    if (p == r + "/denied") err = EACCES;
    if (p == r + "/gone") err = ENOENT;
    if (p == r + "/broken") err = EIO;
    if (err) {
      // The walk sorts failures by errno: EACCES counts as permission denied, ENOENT is not
      // counted, and EIO goes to the other errors.
      errno = err;
      return -1;
    }
    return ::open(path, flags);
  };
  Seen seen;
  CountingProgress progress;
  const WalkStats s = walk::walk({r}, o, progress, seen.visitor({r}));
  EXPECT_EQ(s.folders, 2u);  // r and fine
  EXPECT_EQ(s.permission_denied, 1u);
  EXPECT_EQ(s.other_errors, 1u);  // the vanished folder is not an error
  // Progress advances for listed folders only, so the three failures add nothing.
  EXPECT_EQ(progress.count.load(), 2u);
  EXPECT_FALSE(seen.visited(r + "/denied"));
  EXPECT_FALSE(seen.visited(r + "/denied/below"));
}

TEST(Walker, UnreadableFolderWithoutInjection) {
  TempDir t;
  t.mkdir("r/denied/below");
  t.mkdir("r/open");
  // Once root's ids are dropped, the process still has to pass through the temporary directory to
  // reach r.
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((t / "r/denied").c_str(), 0), 0);
  // Declared outside the block so that the result outlives the guard, whose scope covers just the
  // walk.
  WalkStats s;
  {
    testing::ModeBitsEnforced enforced;
    if (!enforced.ok()) GTEST_SKIP() << "could not drop root's ids";
    s = walk::walk({t / "r"}, options(8), NoProgress::instance(),
                   [](const std::string&, std::uint32_t, const std::vector<Entry>&) {});
  }
  EXPECT_EQ(s.folders, 2u);
  EXPECT_EQ(s.permission_denied, 1u);
  EXPECT_EQ(s.other_errors, 0u);
}

TEST(Walker, ReadEntriesFailsOnlyWhenTheFolderCannotBeOpened) {
  TempDir t;
  t.write("d/f", "x");
  auto ok = walk::read_entries(t / "d");
  ASSERT_TRUE(ok.ok());
  // A size of 1 also shows that "." and ".." are left out here.
  ASSERT_EQ(ok->size(), 1u);
  EXPECT_EQ((*ok)[0].name, "f");
  auto missing = walk::read_entries(t / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ENOENT);
}

// A run's skip list is compared in canonical form; nothing is kept between calls.
TEST(Walker, SkipPathsAreCanonicalAndPerCall) {
  TempDir t;
  t.mkdir("real/x");
  t.symlink(t / "real", "alias");
  EXPECT_TRUE(WalkOptions::defaults().skip_paths.empty());
  // The link is resolved and the trailing slash goes, also when the link is in the middle of a
  // path. A path that does not exist cannot be resolved and stays as written, even a relative one.
  EXPECT_EQ(walk::canonical_skip_paths({t / "alias/", "relative/missing", t / "alias/x"}),
            (std::vector<std::string>{t / "real", "relative/missing", t / "real" + "/x"}));
  // The second call returns its own path alone, with nothing left over from the first.
  EXPECT_EQ(walk::canonical_skip_paths({t / "other"}), std::vector<std::string>{t / "other"});
  EXPECT_TRUE(WalkOptions::defaults().skip_paths.empty());
}

}  // namespace
}  // namespace sorvane
