/*
 * Checks `delete_checked` on real temporary trees: what it removes, what it refuses and the exact
 * error texts. The second argument tells whether the caller has already walked the target. Links
 * and mounts get the most attention, because there a recursive delete could reach files outside
 * the target.
 */
#include "sorvane/clean/delete.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::clean {
namespace {

using sorvane::testing::entry_exists;
using sorvane::testing::TempDir;

TEST(DeleteChecked, RemovesATreeButNeverWhatALinkPointsTo) {
  TempDir t;
  t.write("keep/precious", "x");
  t.write("c/a/b/file", "1");
  t.write("c/top", "2");
  t.symlink(t / "keep", "c/a/link");
  // A hard link outside the tree: only the name inside goes, and the file lives on through `twin`.
  t.hardlink("c/top", "twin");
  ASSERT_TRUE(delete_checked(t / "c", true));
  EXPECT_FALSE(entry_exists(t / "c"));
  EXPECT_TRUE(entry_exists(t / "keep/precious"));
  EXPECT_TRUE(entry_exists(t / "twin"));
}

TEST(DeleteChecked, RefusesALinkAndReportsAMissingTarget) {
  TempDir t;
  t.write("real/f", "x");
  t.symlink(t / "real", "swapped");
  auto r = delete_checked(t / "swapped", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "refusing to delete a symlink target");
  EXPECT_TRUE(entry_exists(t / "swapped"));
  EXPECT_TRUE(entry_exists(t / "real/f"));

  auto gone = delete_checked(t / "nothing", true);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");

  // The target may also be a single file.
  ASSERT_TRUE(delete_checked(t.write("single", "y"), true));
  EXPECT_FALSE(entry_exists(t / "single"));
}

TEST(DeleteChecked, WalksFirstWhenNotWalked) {
  TempDir t;
  t.mkdir("c/inner");
  ASSERT_TRUE(delete_checked(t / "c", false));
  EXPECT_FALSE(entry_exists(t / "c"));
}

// A mount met while deleting stops the delete, even when the caller skipped
// the walk: the device and mount id of every folder are compared.
TEST(DeleteChecked, StopsAtAMount) {
  TempDir t;
  const auto mnt = t.mkdir("c/sub/mnt");
  const auto src = t.mkdir("bindsrc");
  t.write("bindsrc/survivor", "keep me");
  // Bind mounts need privileges that a test run often lacks.
  if (::mount(src.c_str(), mnt.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here";
  }
  auto r = delete_checked(t / "c", true);
  ::umount2(mnt.c_str(), MNT_DETACH);
  // Checked only after the unmount, since a failing ASSERT leaves the test at once and would leave
  // the mount behind.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "could not delete: another filesystem is mounted inside (" + mnt + ")");
  // The source of the bind mount shows whether the delete went through the mount.
  EXPECT_TRUE(entry_exists(t / "bindsrc/survivor"));
}

}  // namespace
}  // namespace sorvane::clean
