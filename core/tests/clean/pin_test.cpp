/*
 * Checks that an item pinned before an action is the one acted on, even when its path is made to
 * lead elsewhere in between. The tests pin a folder, swap it or its parent by renames and
 * symlinks, and then trash or delete through the pin. The action must either reach the pinned item
 * where it now lies or refuse, and a lookalike under the old path must survive.
 */
#include "sorvane/clean/pin.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "sorvane/clean/delete.h"
#include "sorvane/clean/trash.h"

namespace sorvane::clean {
namespace {

using sorvane::testing::entry_exists;
using sorvane::testing::read_file;
using sorvane::testing::TempDir;

// The device and inode pair lets the Trash notice another entry under the same name. The origin is
// read when this is called, so calling it after a swap gives the item's new place.
TrashEntry entry_of(const Pin& pin) {
  return {pin.parent_fd(), pin.name(), pin.origin(), std::make_pair(pin.dev(), pin.ino())};
}

class PinTest : public ::testing::Test {
 protected:
  // Points the system Trash into the temporary folder, away from the user's own. The canary lies
  // in a folder also named target, so an action that followed the swapped path would hit it.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (t_ / "data").c_str(), 1);
    t_.write_sized("work/p1/target/f", 10000);
    t_.write("docs/target/canary", "keep");
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
  // ~/work/p1 moves away and a link to ~/docs takes its place.
  void swap_parent() const {
    // Afterwards work/p1/target leads to docs/target, while the real folder lies at
    // work/p1.moved/target.
    ASSERT_EQ(::rename((t_ / "work/p1").c_str(), (t_ / "work/p1.moved").c_str()), 0);
    t_.symlink(t_ / "docs", "work/p1");
  }
  TempDir t_;
};

TEST_F(PinTest, RefusesWhatRealTargetRefusesAndSeesLaterSwaps) {
  t_.symlink(t_ / "docs", "linked");
  // With folder set, the entry must be a directory. parent is the real path its folder is expected
  // to resolve to; without one, a path that runs through a symlink is refused.
  struct Case {
    std::string path;
    bool folder;
    std::optional<std::string> parent;
    std::string want;
  } cases[] = {
      {t_ / "work/p1/none", true, std::nullopt, "no longer exists"},
      {t_ / "work/p1/target/f", true, std::nullopt, "is no longer a folder"},
      {t_ / "linked", false, t_.path(), "is now a symlink"},
      {t_ / "linked/target", true, std::nullopt,
       "its folder now resolves to " + t_ / "docs" + " (a symlink changed)"},
  };
  for (const auto& c : cases) {
    auto pin = Pin::open(c.path, c.folder, c.parent);
    ASSERT_FALSE(pin) << c.path;
    EXPECT_EQ(pin.error(), c.want);
  }
  // A planned folder reached through a link is pinned as the real folder.
  auto through = Pin::open(t_ / "linked/target", true, t_ / "docs");
  // The same path was refused above without a parent; naming docs as the expected real folder is
  // what makes it acceptable.
  ASSERT_TRUE(through) << through.error();
  EXPECT_TRUE(through->still_same());

  auto pin = Pin::open(t_ / "work/p1/target", true, std::nullopt);
  ASSERT_TRUE(pin) << pin.error();
  EXPECT_TRUE(pin->still_same());
  // The pin was good a moment ago, so this shows that still_same looks at the path again. The
  // error names the parent, since that is what was replaced.
  swap_parent();
  auto r = pin->still_same();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "its folder " + t_ / "work/p1" + " was replaced while it was re-checked");
}

// Past the last confirmation, a swap can move the item's folder but never
// redirect the action: it reaches the pinned item where it now lies, and the
// Trash records that place.
TEST_F(PinTest, ActionsGoThroughThePinnedFolder) {
  auto pin = Pin::open(t_ / "work/p1/target", true, std::nullopt);
  ASSERT_TRUE(pin) << pin.error();
  swap_parent();
  // The origin follows the rename instead of repeating the path given to open.
  EXPECT_EQ(pin->origin(), t_ / "work/p1.moved/target");
  auto moved = SystemTrash().trash_at(entry_of(*pin));
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->location, t_ / "data/Trash/files/target");
  // The Path line must hold the new place too, or a restore would go through the link into docs.
  // The newline in the search makes the path match to its end.
  EXPECT_NE(read_file(t_ / "data/Trash/info/target.trashinfo").find("Path=" + t_ / "work/p1.moved/target\n"),
            std::string::npos);
  EXPECT_EQ(read_file(t_ / "docs/target/canary"), "keep");
  EXPECT_FALSE(entry_exists(t_ / "work/p1.moved/target"));

  // The same swap again for deletion, with a fresh folder because the first one is now in the
  // Trash.
  t_.write("work/p2/target/f", "x");
  auto second = Pin::open(t_ / "work/p2/target", true, std::nullopt);
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(::rename((t_ / "work/p2").c_str(), (t_ / "work/p2.moved").c_str()), 0);
  t_.symlink(t_ / "docs", "work/p2");
  ASSERT_TRUE(delete_pinned(*second));
  EXPECT_FALSE(entry_exists(t_ / "work/p2.moved/target"));
  EXPECT_EQ(read_file(t_ / "docs/target/canary"), "keep");
}

// A rename seam that swaps the entry for another folder just before it
// renames: the moment between the last look and the rename.
struct SwapBeforeRename {
  // Must be set before the seam is used: call receives a descriptor and a bare name, and needs a
  // full path for its own renames.
  static inline std::string dir;
  static int call(int fd, const char* name, const char* to) {
    // The pinned folder goes to target.aside and an empty one takes its name, so the rename that
    // follows succeeds but moves the wrong folder.
    const std::string here = dir + "/" + name;
    if (std::rename(here.c_str(), (here + ".aside").c_str()) != 0) return -1;
    if (::mkdir(here.c_str(), 0700) != 0) return -1;
    return rename_noreplace_at(fd, name, to);
  }
};

TEST_F(PinTest, AnEntrySwappedAtTheLastMomentIsRefusedOrPutBack) {
  auto pin = Pin::open(t_ / "work/p1/target", true, std::nullopt);
  ASSERT_TRUE(pin) << pin.error();
  // Here the swap is over before the action starts, so the identity check catches it and nothing
  // is moved or deleted.
  ASSERT_EQ(::rename((t_ / "work/p1/target").c_str(), (t_ / "work/p1/old").c_str()), 0);
  t_.write("work/p1/target/other", "keep");
  auto refused = DirTrash(t_ / "bin").trash_at(entry_of(*pin));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "could not move to " + t_ / "bin" + ": it was replaced before it could be moved");
  auto not_deleted = delete_pinned(*pin);
  ASSERT_FALSE(not_deleted);
  EXPECT_EQ(not_deleted.error(), "could not delete: it was replaced while being deleted");
  EXPECT_EQ(read_file(t_ / "work/p1/target/other"), "keep");

  // From here the swap happens inside the action, after its check. Only a second look after the
  // rename can notice it, and the newcomer then has to go back.
  t_.write("work/p3/target/f", "x");
  auto late = Pin::open(t_ / "work/p3/target", true, std::nullopt);
  ASSERT_TRUE(late) << late.error();
  SwapBeforeRename::dir = t_ / "work/p3";
  for (const bool system : {false, true}) {
    if (system) {
      // Undoes the first round so that the pin matches again: the newcomer is removed, then the
      // pinned folder gets its name back. rmdir works only on an empty folder, so it also shows
      // that nothing was put into it.
      ASSERT_EQ(::rmdir((t_ / "work/p3/target").c_str()), 0);
      ASSERT_EQ(::rename((t_ / "work/p3/target.aside").c_str(), (t_ / "work/p3/target").c_str()), 0);
    }
    auto moved = system ? SystemTrash(&SwapBeforeRename::call).trash_at(entry_of(*late))
                        : DirTrash(t_ / "bin", &SwapBeforeRename::call).trash_at(entry_of(*late));
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().find("it was replaced while it was being moved, so it was put back"), std::string::npos)
        << moved.error();
    EXPECT_TRUE(entry_exists(t_ / "work/p3/target"));  // the newcomer, back in place
    EXPECT_TRUE(entry_exists(t_ / "work/p3/target.aside/f"));
  }
  // The system Trash must also take back its info file, or it would list an item it does not hold.
  EXPECT_FALSE(entry_exists(t_ / "data/Trash/info/target.trashinfo"));
}

}  // namespace
}  // namespace sorvane::clean
