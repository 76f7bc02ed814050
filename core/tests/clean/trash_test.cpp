/*
 * Tests moving items to a plain folder and to the desktop trash, where a .trashinfo file records
 * the original path beside the moved item. Both trashers rename without replacing, try further
 * names on a clash and leave the item in place on other errors. A scripted rename produces clashes
 * and cross-device errors on demand, while a mounted tmpfs gives a real second file system and is
 * skipped where mounting isn't allowed. Environment variables point the home trash into a
 * temporary folder. The last test lets trash-cli list and restore an item.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "fixture.h"
#include "process_watch.h"
#include "base/percent_encode.h"
#include "sorvane/clean/trash.h"

namespace sorvane::clean {
namespace {

using sorvane::testing::entry_exists;
using sorvane::testing::read_file;
using sorvane::testing::ScopedEnv;
using sorvane::testing::TempDir;

// Rename seam: answers with a scripted errno for the first calls, then
// renames for real; remembers every target it was asked for.
struct ScriptedRename {
  // Static because the trashers take a plain function pointer, which can't carry state. What one
  // test leaves behind is seen by the next, so call reset() before each use.
  static inline std::vector<int> errors;
  static inline std::vector<std::string> targets;
  static int call(int dir, const char* from, const char* to) {
    // Recorded before the scripted answer, so failed attempts are in the list too.
    targets.emplace_back(to);
    if (!errors.empty()) {
      // Fails the way the system call does, with -1 and errno. The entry is used up, so once the
      // list is empty the next call really renames.
      errno = errors.front();
      errors.erase(errors.begin());
      return -1;
    }
    return rename_noreplace_at(dir, from, to);
  }
  static void reset(std::vector<int> e) {
    errors = std::move(e);
    targets.clear();
  }
};

TEST(PercentEncodePath, Table) {
  // Encoding works byte by byte, so the two bytes of one character become %C3%A9 and a byte that
  // is not UTF-8 still gets through as %FF. Slashes stay, and the percent sign itself is encoded,
  // which keeps the result reversible.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/a-b_c.d~e", "/home/u/a-b_c.d~e"},
      {"/home/u/my file", "/home/u/my%20file"},
      {"/x/100%", "/x/100%25"},
      {"/x/\xC3\xA9\xFF", "/x/%C3%A9%FF"},
      {"/x/a\nb", "/x/a%0Ab"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode_path(in), out);
}

TEST(MountPointOf, DeepestMountOfTheDeviceWithEscapesDecoded) {
  const std::string info =
      "22 1 254:0 / / rw,relatime - ext4 /dev/dm-0 rw\n"
      "40 22 0:41 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
      "41 40 0:42 / /media/usb\\040stick/inner rw - tmpfs tmpfs rw\n"
      "42 22 0:43 / /home rw - btrfs /dev/sda2 rw\n";
  EXPECT_EQ(mount_point_of(makedev(0, 41), "/media/usb stick/photos/a.jpg", info), "/media/usb stick");
  EXPECT_EQ(mount_point_of(makedev(0, 42), "/media/usb stick/inner/x", info), "/media/usb stick/inner");
  EXPECT_EQ(mount_point_of(makedev(254, 0), "/srv/data", info), "/");
  // Device numbers that mountinfo does not show (btrfs subvolumes): the
  // deepest mount above the path.
  EXPECT_EQ(mount_point_of(makedev(0, 99), "/home/u/x", info), "/home");
  // "usb sticks" begins with the letters of the mount point "usb stick" but is another folder. No
  // mount of device 0:41 lies above it, so the deepest mount above the path is taken, here the
  // root.
  EXPECT_EQ(mount_point_of(makedev(0, 41), "/media/usb sticks/x", info), "/");
  // A major number past 32 bits is no device of ours, not one cut down to fit.
  const std::string wrapped = info + "50 40 4294967296:41 / /media/usb\\040stick/deep rw - tmpfs tmpfs rw\n";
  // 4294967296 is 2^32, which becomes 0 when cut to 32 bits. The extra line would then pass for
  // device 0:41, and its deeper mount point would win.
  EXPECT_EQ(mount_point_of(makedev(0, 41), "/media/usb stick/deep/x", wrapped), "/media/usb stick");
}

class TrashTest : public ::testing::Test {
 protected:
  // Declared first because the members below build their values from it; being destroyed last, it
  // also outlives both environment overrides.
  TempDir tmp;
  ScopedEnv home{"HOME", tmp / "home"};
  ScopedEnv data{"XDG_DATA_HOME", tmp / "home/.local/share"};
  // Just the expected path. The folder is not created here, so the trasher has to make it.
  std::string trash = tmp / "home/.local/share/Trash";
};

TEST_F(TrashTest, DirTrashTakesTheNextNameAndNeverReplaces) {
  const std::string dir = tmp / "bin";
  tmp.write("bin/cache", "earlier");
  const std::string item = tmp.write("work/cache", "new");
  const DirTrash trasher(dir);
  auto moved = trasher.trash_to(item);
  ASSERT_TRUE(moved.ok()) << moved.error();
  const std::string& dest = moved->destination;
  // ASSERT, because the substr below relies on this prefix. The new name is the old one, a number
  // and a counter, as in cache.<digits>.1.
  ASSERT_EQ(dest.rfind(dir + "/cache.", 0), 0u) << dest;
  EXPECT_TRUE(std::regex_match(dest.substr(dir.size()), std::regex("/cache\\.[0-9]+\\.1"))) << dest;
  EXPECT_EQ(moved->location, std::optional<std::string>(moved->destination));
  EXPECT_EQ(read_file(*moved->location), "new");
  EXPECT_EQ(read_file(dir + "/cache"), "earlier");
  EXPECT_FALSE(entry_exists(item));

  // A name taken between choosing and renaming is a clash like any other.
  ScriptedRename::reset({EEXIST, EEXIST});
  // Two scripted clashes and then a real rename make three attempts: the plain name, then the
  // counters 1 and 2 after the same stem.
  const DirTrash scripted(dir, &ScriptedRename::call);
  const std::string other = tmp.write("work/other", "x");
  moved = scripted.trash_to(other);
  ASSERT_TRUE(moved.ok()) << moved.error();
  ASSERT_EQ(ScriptedRename::targets.size(), 3u);
  EXPECT_EQ(ScriptedRename::targets[0], dir + "/other");
  // Drops the counter's single digit, leaving the part that has to stay the same between attempts.
  const std::string stem = ScriptedRename::targets[1].substr(0, ScriptedRename::targets[1].size() - 1);
  EXPECT_EQ(ScriptedRename::targets[1], stem + "1");
  EXPECT_EQ(ScriptedRename::targets[2], stem + "2");
  EXPECT_EQ(*moved->location, ScriptedRename::targets[2]);

  // A path without a name of its own becomes "item".
  tmp.mkdir("work/sub");
  // The cross-device error stops the move after one attempt. That is enough to see the chosen
  // name, and it keeps the work folder, which this path leads to, where it is.
  ScriptedRename::reset({EXDEV});
  const auto dotdot = scripted.trash_to(tmp / "work/sub/..");
  ASSERT_FALSE(dotdot.ok());
  EXPECT_EQ(ScriptedRename::targets[0], dir + "/item");
}

TEST_F(TrashTest, DirTrashFailuresLeaveThePath) {
  const std::string item = tmp.write("work/cache", "x");
  // Unlike EEXIST this is no clash, so no other name is tried and the error names the first
  // target.
  ScriptedRename::reset({EXDEV});
  const auto crossed = DirTrash(tmp / "bin", &ScriptedRename::call).trash_to(item);
  ASSERT_FALSE(crossed.ok());
  EXPECT_EQ(crossed.error(), "could not move to " + tmp / "bin/cache" + ": Invalid cross-device link (os error 18)");
  EXPECT_TRUE(entry_exists(item));

  // A regular file in the place of a parent folder, so bin can't be created below it.
  tmp.write("file", "x");
  const auto no_dir = DirTrash(tmp / "file/bin").trash(item);
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), tmp / "file/bin" + ": Not a directory (os error 20)");
  EXPECT_TRUE(entry_exists(item));
}

// Checks the shape alone, since the value depends on the clock. There is no time zone at the end.
const std::regex kDeletionDate("DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}");

TEST_F(TrashTest, HomeTrashWritesInfoAndReturnsTheExactLocation) {
  const std::string item = tmp.write("work/my file", "one");
  // Taken before the move because the path is gone afterwards. A rename within one file system
  // keeps the inode, so the identity returned has to be equal.
  const auto before = fs::entry_identity(item);
  auto moved = SystemTrash().trash_to(item);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->destination, "Trash");
  EXPECT_EQ(moved->location, std::optional<std::string>(trash + "/files/my file"));
  // The object that moved, as the rename kept it.
  ASSERT_TRUE(before);
  EXPECT_EQ(moved->identity, before);
  EXPECT_EQ(read_file(trash + "/files/my file"), "one");
  EXPECT_FALSE(entry_exists(item));
  const std::string info = read_file(trash + "/info/my file.trashinfo");
  // The name is encoded but tmp.path() is put in as it is, so the comparison needs a temporary
  // path without characters that would be encoded.
  EXPECT_EQ(info.substr(0, info.find("DeletionDate")), "[Trash Info]\nPath=" + tmp.path() + "/work/my%20file\n");
  EXPECT_TRUE(std::regex_search(info, kDeletionDate)) << info;
  struct stat st;
  ASSERT_EQ(::stat(trash.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TrashTest, SameNamesAndSamePathGetTheirOwnEntries) {
  const SystemTrash trasher;
  std::vector<std::string> locations;
  for (const char* rel : {"work/a/cache", "work/b/cache", "work/a/cache", "work/a/cache"}) {
    // Written anew in each round, because the round before may have moved the same path away.
    const std::string item = tmp.write(rel, rel);
    auto moved = trasher.trash_to(item);
    ASSERT_TRUE(moved.ok()) << moved.error();
    ASSERT_TRUE(moved->location);
    locations.push_back(*moved->location);
  }
  // The first clash gets .2 and the counter goes on from there, whichever folder the item came
  // from.
  EXPECT_EQ(locations, (std::vector<std::string>{trash + "/files/cache", trash + "/files/cache.2",
                                                 trash + "/files/cache.3", trash + "/files/cache.4"}));
  EXPECT_EQ(read_file(locations[1]), "work/b/cache");
  for (const char* n : {"cache", "cache.3", "cache.4"})
    EXPECT_NE(read_file(trash + "/info/" + n + ".trashinfo").find("Path=" + tmp.path() + "/work/a/cache\n"),
              std::string::npos);
}

TEST_F(TrashTest, StrayEntriesAndLinkedParents) {
  // The info name is still free, so the clash shows up only at the rename into files/. The info
  // file claimed for that name has to be removed again before cache.2 is tried.
  tmp.write("home/.local/share/Trash/files/cache", "stray without info");
  tmp.write("real/cache", "mine");
  tmp.symlink(tmp / "real", "link");
  auto moved = SystemTrash().trash_to(tmp / "link/cache");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->location, std::optional<std::string>(trash + "/files/cache.2"));
  EXPECT_EQ(read_file(trash + "/files/cache"), "stray without info");
  EXPECT_FALSE(entry_exists(trash + "/info/cache.trashinfo"));  // our claim on that name was taken back
  // The recorded path has its parent folder resolved: the item was passed as link/cache and is
  // noted as real/cache.
  EXPECT_NE(read_file(trash + "/info/cache.2.trashinfo").find("Path=" + tmp.path() + "/real/cache\n"),
            std::string::npos);
}

TEST_F(TrashTest, CrossDeviceRenameLeavesTheItemAndNoInfo) {
  const std::string item = tmp.write("work/cache", "x");
  ScriptedRename::reset({EXDEV});
  const auto moved = SystemTrash(&ScriptedRename::call).trash_to(item);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().rfind("could not move to the Trash: ", 0), 0u) << moved.error();
  EXPECT_NE(moved.error().find("nothing is copied across file systems"), std::string::npos);
  EXPECT_NE(moved.error().find("(os error 18)"), std::string::npos);
  EXPECT_EQ(read_file(item), "x");
  // An info file left behind would list an item that never reached the trash.
  EXPECT_FALSE(entry_exists(trash + "/info/cache.trashinfo"));
}

// A tmpfs of our own: a second file system with a known mount point.
class MountedTrashTest : public TrashTest {
 protected:
  void SetUp() override {
    // The space in the name makes these tests also cover the escape in the mount table and the
    // encoding in Path.
    mnt = tmp.mkdir("mnt point");
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); second file system not tested";
    mounted = true;
  }
  // Also called after a skip, hence the flag. The tmpfs has to be detached before tmp is destroyed
  // with the fixture.
  void TearDown() override {
    if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
  }
  std::string mnt;
  bool mounted = false;
  std::string uid = std::to_string(::getuid());
};

TEST_F(MountedTrashTest, UsesTheTrashAtTheTopOfTheMount) {
  const std::string item = tmp.write("mnt point/data/big", "payload");
  auto moved = SystemTrash().trash_to(item);
  ASSERT_TRUE(moved.ok()) << moved.error();
  // With no shared .Trash at the top of the mount, the user's own .Trash-<uid> is made there. That
  // keeps the move a rename within one file system.
  const std::string own = mnt + "/.Trash-" + uid;
  EXPECT_EQ(moved->location, std::optional<std::string>(own + "/files/big"));
  EXPECT_EQ(read_file(own + "/files/big"), "payload");
  EXPECT_NE(read_file(own + "/info/big.trashinfo").find("Path=" + percent_encode_path(item) + "\n"), std::string::npos);
  EXPECT_FALSE(entry_exists(trash + "/files/big"));
}

TEST_F(MountedTrashTest, SharedStickyTrashIsUsedOnlyWhenReal) {
  const std::string shared = tmp.mkdir("mnt point/.Trash");
  // The sticky bit stops users from removing each other's entries in a folder that all can write
  // to. With it set, the shared folder is used through a subfolder named after the uid.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  auto moved = SystemTrash().trash_to(tmp.write("mnt point/a", "a"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->location, std::optional<std::string>(shared + "/" + uid + "/files/a"));

  // Not sticky: not ours to use.
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  moved = SystemTrash().trash_to(tmp.write("mnt point/b", "b"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->location, std::optional<std::string>(mnt + "/.Trash-" + uid + "/files/b"));

  // A symbolic link to a sticky folder does not count either.
  const std::string elsewhere = tmp.mkdir("mnt point/elsewhere");
  ASSERT_EQ(::chmod(elsewhere.c_str(), 01777), 0);
  // Moved aside, as it still holds the entry trashed above; this frees the name .Trash for the
  // link.
  ASSERT_EQ(::rename(shared.c_str(), (mnt + "/old").c_str()), 0);
  tmp.symlink(elsewhere, "mnt point/.Trash");
  moved = SystemTrash().trash_to(tmp.write("mnt point/c", "c"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->location, std::optional<std::string>(mnt + "/.Trash-" + uid + "/files/c"));
  EXPECT_FALSE(entry_exists(elsewhere + "/" + uid));
}

TEST_F(MountedTrashTest, DirTrashNeverCopiesAcrossFileSystems) {
  const std::string item = tmp.write("work/cache", "x");
  // The item and the target folder lie on different file systems, so here the kernel itself
  // answers EXDEV, without the scripted rename.
  const auto moved = DirTrash(mnt + "/bin").trash_to(item);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), "could not move to " + mnt + "/bin/cache: Invalid cross-device link (os error 18)");
  EXPECT_EQ(read_file(item), "x");
  EXPECT_FALSE(entry_exists(mnt + "/bin/cache"));
}

// Returns what the command writes to standard output, or an empty string if it can't be started.
// Callers add 2>&1 to see error messages as well. The child inherits the environment, so it finds
// the trash in the temporary home.
std::string run_shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

TEST_F(TrashTest, OtherTrashToolsListAndRestoreWhatWeTrash) {
  if (sorvane::testing::find_program("trash-list").empty() || sorvane::testing::find_program("trash-restore").empty())
    GTEST_SKIP() << "trash-cli is not installed";
  const std::string dir = tmp.mkdir("work/proj");
  const std::string item = tmp.write("work/proj/my notes.txt", "keep me");
  auto moved = SystemTrash().trash_to(item);
  ASSERT_TRUE(moved.ok()) << moved.error();
  ASSERT_FALSE(entry_exists(item));

  const std::string listing = run_shell("trash-list 2>&1");
  // A listing line ends with the original path after a space; matching the line break too rules
  // out a longer path that merely starts the same.
  EXPECT_NE(listing.find(" " + item + "\n"), std::string::npos) << listing;

  // trash-restore offers the entries trashed from below the current folder and reads the chosen
  // number from its input. This test trashes one item, so that is 0. The single quotes hold as
  // long as the temporary path contains none itself.
  const std::string restored = run_shell("cd '" + dir + "' && printf '0\\n' | trash-restore 2>&1");
  EXPECT_EQ(read_file(item), "keep me") << restored;
  EXPECT_FALSE(entry_exists(*moved->location));
  // Restoring has to clear the info file as well as the item, which shows that the tool paired the
  // two by name.
  EXPECT_FALSE(entry_exists(trash + "/info/my notes.txt.trashinfo"));
}

}  // namespace
}  // namespace sorvane::clean
