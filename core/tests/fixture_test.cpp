/*
 * Builds a small tree in a TempDir and checks that it has vanished once the object goes out of
 * scope, even with a folder left without permissions.
 */
#include "fixture.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace sorvane::testing {
namespace {

TEST(Fixture, BuildsAndRemovesItsTree) {
  std::string root;
  {
    TempDir t;
    root = t.path();
    t.write_sized("a/b/file", 10000);
    t.hardlink("a/b/file", "a/link");
    // The link points at /, so the removal must delete the link itself and not follow it.
    t.symlink("/", "a/sym");
    t.set_mtime("a/b/file", 1000);
    struct stat st;
    ASSERT_EQ(::lstat((t / "a/b/file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_GE(du_bytes(t.path()), 10000u);
    ::chmod((t / "a/b").c_str(), 0);
  }
  struct stat st;
  EXPECT_NE(::lstat(root.c_str(), &st), 0);
}

}  // namespace
}  // namespace sorvane::testing
