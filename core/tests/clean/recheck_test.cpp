/*
 * Runs the path and folder checks against small trees built in a temporary directory and compares
 * the outcomes, folded into one string by refusal(), with the exact messages expected. Textual
 * rules come first, then links and changed targets, then the walk that adds up sizes and stops at
 * nested checkouts, unreadable folders and mounts. Mount handling is covered twice: with mountinfo
 * text passed in, which needs no special rights, and with a real tmpfs, which is skipped where
 * mounting fails.
 */
#include "sorvane/clean/recheck.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::clean::recheck {
namespace {

using sorvane::testing::TempDir;

// Folds both outcomes into one string so a single EXPECT_EQ covers them; error() is read only
// after a failure.
std::string refusal(const Check& c) { return c ? std::string("pass") : c.error(); }
template <class T>
std::string refusal(const Result<T, std::string>& c) {
  return c ? std::string("pass") : c.error();
}

TEST(Protected, TextualRules) {
  // The depth rule answers before the home rule: /home/u lies above home but gets the top-level
  // message, while /home/u/h is deep enough and gets the home one. /home/u/../u/x is refused even
  // though it would resolve to /home/u/x, which passes.
  const std::string home = "/home/u/h";
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"/", "refusing to touch a top-level folder"},
      {"/home", "refusing to touch a top-level folder"},
      {"/home/u", "refusing to touch a top-level folder"},
      {"/home/u/../u/x", "not a plain absolute path"},
      {"home/u/x/y", "not a plain absolute path"},
      {"", "not a plain absolute path"},
      {"/home/u/h", "refusing to touch your home folder or a folder above it"},
      {"/home/u/h/", "refusing to touch your home folder or a folder above it"},
      {"/home/u/h/proj/node_modules", "pass"},
      {"/home/u/x", "pass"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(lexically_protected(c.path, home)), c.want) << c.path;
}

TEST(Protected, HomeAndParentsThroughLinks) {
  TempDir t;
  t.mkdir("data/u/proj");
  t.symlink(t / "data/u", "home");
  // The home folder as a link: its resolved form is protected too.
  EXPECT_EQ(refusal(protected_path(t / "data/u", t / "home")),
            "refusing to touch your home folder or a folder above it");
  EXPECT_EQ(refusal(protected_path(t / "data/u/proj", t / "home")), "pass");
  // A parent that resolves to the root makes the target a top-level folder.
  t.symlink("/", "toroot");
  // As written the path is deep enough, but it resolves to /cache, one level below the root.
  EXPECT_EQ(refusal(protected_path(t / "toroot/cache", "/nonexistent-home")),
            "refusing to touch a top-level folder");
}

TEST(RealTarget, RefusesWhatChanged) {
  TempDir t;
  t.mkdir("p/folder");
  t.write("p/file", "x");
  t.mkdir("elsewhere");
  t.symlink(t / "elsewhere", "p/swapped");
  t.symlink(t / "p", "via");
  // With nullopt the parent has to resolve to itself, so this pass also relies on the temporary
  // path holding no links.
  EXPECT_EQ(refusal(real_target(t / "p/folder", true, std::nullopt)), "pass");
  EXPECT_EQ(refusal(real_target(t / "p/gone", true, std::nullopt)), "no longer exists");
  // The link leads to a real folder, so a check that followed it would pass.
  EXPECT_EQ(refusal(real_target(t / "p/swapped", true, std::nullopt)), "is now a symlink");
  EXPECT_EQ(refusal(real_target(t / "p/file", true, std::nullopt)), "is no longer a folder");
  EXPECT_EQ(refusal(real_target(t / "p/file", false, std::nullopt)), "pass");
  EXPECT_EQ(refusal(real_target(t / "via/folder", true, std::nullopt)),
            "its folder now resolves to " + t / "p" + " (a symlink changed)");
  // The same path passes once the caller names t/p as the real folder it expects the parent to
  // resolve to.
  EXPECT_EQ(refusal(real_target(t / "via/folder", true, t / "p")), "pass");
  EXPECT_EQ(refusal(real_target("/", true, std::nullopt)), "has no parent folder");
}

std::uint64_t alloc(const std::string& p) {
  // Zeroed, so a failed lstat counts as 0 bytes. lstat measures a link itself rather than its
  // target, and st_blocks on Linux counts units of 512 bytes whatever the file system's block
  // size.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

TEST(WalkChecked, CountsHardLinksOnceAndNeverFollowsLinks) {
  TempDir t;
  const auto dir = t.mkdir("w");
  const auto big = t.write_sized("w/big", 1 << 20);
  t.hardlink("w/big", "w/twin");
  t.write_sized("outside/huge", 4 << 20);
  t.symlink(t / "outside", "w/link");
  auto r = walk_checked(dir, NestedGit::Refuse);
  ASSERT_TRUE(r) << r.error();
  // big and twin share one inode, so their blocks are added once. The 4 MiB file behind the link
  // would show up in the sum if the link were followed.
  EXPECT_EQ(*r, alloc(dir) + alloc(big) + alloc(t / "w/link"));
}

TEST(WalkChecked, NestedCheckoutRules) {
  TempDir t;
  // A linked worktree has a .git file, not a folder; it counts as a checkout all the same.
  // AllowTop excuses just the one directly in the walked folder, so vendor/lib/.git below is still
  // refused.
  t.write("wt/.git", "gitdir: /x");
  t.mkdir("wt/sub");
  EXPECT_EQ(refusal(walk_checked(t / "wt", NestedGit::AllowTop)), "pass") << "own .git file";
  EXPECT_EQ(refusal(walk_checked(t / "wt", NestedGit::Refuse)), "it contains a git checkout (.git inside)");
  t.mkdir("wt/vendor/lib/.git");
  EXPECT_EQ(refusal(walk_checked(t / "wt", NestedGit::AllowTop)),
            "it contains a git checkout (vendor/lib/.git inside)");
  EXPECT_EQ(refusal(walk_checked(t / "wt", NestedGit::Allow)), "pass");
}

TEST(WalkChecked, UnreadableSubfolderRefusesTheWhole) {
  TempDir t;
  t.mkdir("w/a/locked");
  // Once root's ids are dropped the walk runs as another user, who needs search permission on the
  // temporary root to get as far as the locked folder.
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((t / "w/a/locked").c_str(), 0), 0);
  std::string got;
  {
    // Root reads every folder; CI runs as root, so drop to nobody.
    testing::ModeBitsEnforced enforced;
    ASSERT_TRUE(enforced.ok()) << "could not drop root's ids";
    got = refusal(walk_checked(t / "w", NestedGit::Allow));
  }
  // EXPECT rather than ASSERT, so a wrong message doesn't skip the chmod below that makes the
  // folder readable again.
  EXPECT_EQ(got, "part of it can't be read (" + t / "w/a/locked" + ": Permission denied (os error 13))");
  ::chmod((t / "w/a/locked").c_str(), 0755);
}

TEST(MountTable, DecodesEscapesAndMatchesBothForms) {
  // A backslash followed by three octal digits is decoded: 040 is a space, 011 a tab. The double
  // backslash and the \9 don't fit that form and stay as they are.
  EXPECT_EQ(detail::decode_mount_point("/a\\040b\\011c\\\\x\\9"), "/a b\tc\\\\x\\9");
  EXPECT_EQ(detail::decode_mount_point("/q\\134r"), "/q\\r");
  const std::string table =
      "22 1 0:21 / /proc rw - proc proc rw\r\n"
      "short line\n"
      "40 22 8:1 / /data/real/my\\040disk rw - ext4 /dev/sda1 rw\n";
  EXPECT_EQ(detail::mount_inside(table, "/data/real", ""), "/data/real/my disk");
  // The walked path as written goes through a link; its canonical form matches.
  EXPECT_EQ(detail::mount_inside(table, "/home/u/link", "/data/real"), "/data/real/my disk");
  // A mount on the walked folder itself counts as a match too, not just one below it.
  EXPECT_EQ(detail::mount_inside(table, "/data/real/my disk", ""), "/data/real/my disk");
  EXPECT_EQ(detail::mount_inside(table, "/data/realm", ""), std::nullopt);
  EXPECT_EQ(detail::mount_inside(table, "/data/real/other", ""), std::nullopt);
}

TEST(MountTable, ComparesRawBytesOfNamesThatAreNotUtf8) {
  // "\351" is a lone 0xE9 byte: as lossy text it would no longer lie below
  // the raw path being walked, and the mount inside would go unnoticed.
  EXPECT_EQ(detail::decode_mount_point("/data/caf\\351"), "/data/caf\xE9");
  const std::string table = "40 22 8:1 / /data/caf\\351/disk rw - ext4 /dev/sda1 rw\n";
  EXPECT_EQ(detail::mount_inside(table, "/data/caf\xE9", ""), "/data/caf\xE9/disk");
}

TEST(MountTable, WalkRefusesThroughTheTable) {
  TempDir t;
  t.mkdir("w/inner");
  // Nothing is mounted here; the refusal comes from this text alone. The / that joins the path
  // binds tighter than +, so the pieces need no brackets.
  const std::string table = "40 22 8:1 / " + t / "w/inner" + " rw - ext4 /dev/sda1 rw\n";
  EXPECT_EQ(refusal(detail::walk_checked_with(t / "w", NestedGit::Allow, table)),
            "a filesystem is mounted inside (" + t / "w/inner" + ")");
  // No table means mounts can't be ruled out, so the walk refuses instead of going ahead.
  EXPECT_EQ(refusal(detail::walk_checked_with(t / "w", NestedGit::Allow, std::nullopt)),
            "cannot read /proc/self/mountinfo to rule out mounts inside");
}

// Needs the right to mount (the tests usually run as root in a container).
class RealMount : public ::testing::Test {
 protected:
  void SetUp() override {
    mnt_ = t_.mkdir("w/mnt");
    if (::mount("tmpfs", mnt_.c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    mounted_ = true;
  }
  // gtest also calls this after a skip in SetUp, hence the flag. It runs before t_ is destroyed,
  // so the tmpfs is detached by the time the temporary tree goes; MNT_DETACH works even while the
  // mount is busy.
  void TearDown() override {
    if (mounted_) ::umount2(mnt_.c_str(), MNT_DETACH);
  }
  TempDir t_;
  std::string mnt_;
  bool mounted_ = false;
};

TEST_F(RealMount, WalkRefusesAMountInsideAndAMountPoint) {
  t_.write("w/mnt/keep", "data");
  EXPECT_EQ(refusal(walk_checked(t_ / "w", NestedGit::Allow)), "a filesystem is mounted inside (" + mnt_ + ")");
  EXPECT_EQ(refusal(walk_checked(mnt_, NestedGit::Allow)), "it is a separate mounted filesystem");
}

TEST(MeasureDir, MeasuresWhatIsLeft) {
  TempDir t;
  // A missing folder gives no value, which keeps it apart from a folder that measures 0.
  EXPECT_FALSE(measure_dir(t / "none"));
  const auto f = t.write_sized("c/f", 100000);
  auto m = measure_dir(t / "c");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->bytes, alloc(t / "c") + alloc(f));
  EXPECT_FALSE(m->partial);
}

}  // namespace
}  // namespace sorvane::clean::recheck
