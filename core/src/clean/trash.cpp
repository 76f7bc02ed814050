/*
 * Moves an entry to a trash by renaming it, without copying its data. trash_to pins the parent
 * folder with a descriptor and hands a TrashEntry to trash_at, which SystemTrash implements with a
 * Trash folder and info files, and DirTrash with one plain folder. Both look for a free name by
 * trying a rename and going on to the next name on EEXIST. When the entry carries an identity, it
 * is compared before the rename and again after it, because the entry can be swapped in between.
 */
#include "sorvane/clean/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "base/env_folder.h"
#include "base/fd.h"
#include "base/fs_meta.h"
#include "base/os_error.h"
#include "base/parse_int.h"
#include "base/percent_encode.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "clean/make_folders.h"
#include "last_component.h"
#include "sorvane/clean/pin.h"
#include "sorvane/clean/recheck.h"

namespace sorvane::clean {
namespace {

std::optional<std::string> home_trash() {
  if (const auto data = env_folder("XDG_DATA_HOME")) return join_path(*data, "Trash");
  if (const auto home = env_folder("HOME")) return join_path(*home, ".local/share/Trash");
  return std::nullopt;
}

// Device of a path that may not exist yet: that of its nearest existing
// ancestor, which is where it would be created.
std::optional<dev_t> device_of_future(std::string path) {
  // Any stat failure climbs one level. If only /home/u exists of /home/u/.local/share/Trash, the
  // answer is the device of /home/u. The climb ends when a path has no parent other than itself.
  for (;;) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return st.st_dev;
    const std::string parent = parent_path(path);
    if (parent.empty() || paths_equal(parent, path)) return std::nullopt;
    path = parent;
  }
}

// A Trash folder of ours: a real folder (not a link) owned by us.
bool usable_own_folder(const std::string& dir) {
  struct stat st;
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Callers read OsError::last() straight after a false result, so nothing that can change errno may
// come in between.
bool make_trash_parts(const std::string& trash) {
  return make_folders(trash, 0700) && make_folders(join_path(trash, "files"), 0700) &&
         make_folders(join_path(trash, "info"), 0700);
}

std::string local_deletion_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// "major:minor" of the mount table; none unless both are plain decimals
// that fit.
std::optional<dev_t> device_number(std::string_view field) {
  const auto colon = field.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto major = parse_u64(field.substr(0, colon));
  const auto minor = parse_u64(field.substr(colon + 1));
  // makedev takes unsigned values; a wider number would be cut down and could equal some other
  // device.
  constexpr std::uint64_t kMax = std::numeric_limits<unsigned>::max();
  if (!major || !minor || *major > kMax || *minor > kMax) return std::nullopt;
  return ::makedev(static_cast<unsigned>(*major), static_cast<unsigned>(*minor));
}

// Enough for any real clash; a bound keeps a broken file system from looping.
constexpr unsigned kMaxNames = 100000;

constexpr const char* kSwapped = "it was replaced before it could be moved";

bool is(const struct stat& st, const std::optional<std::pair<dev_t, ino_t>>& identity) {
  // Without a recorded identity there is nothing to compare, so any entry passes.
  return !identity || (st.st_dev == identity->first && st.st_ino == identity->second);
}

// After a rename: when what arrived at `to` is not the entry that was
// checked (it was swapped in the moment before the rename), it goes back.
// The text of the refusal, or nothing when the right entry arrived.
std::optional<std::string> undo_if_swapped(const TrashEntry& entry, const std::string& to) {
  struct stat st {};
  if (!entry.identity || (::lstat(to.c_str(), &st) == 0 && is(st, entry.identity))) return std::nullopt;
  // The way back must not overwrite either: if the old name has been taken again meanwhile, the
  // entry stays at `to` and the message says where.
  if (::renameat2(AT_FDCWD, to.c_str(), entry.dir, entry.name.c_str(), RENAME_NOREPLACE) == 0) {
    return std::string("it was replaced while it was being moved, so it was put back");
  }
  return "it was replaced while it was being moved; what took its place is now at " + lossy_utf8(to);
}

}  // namespace

Result<std::string, std::string> Trasher::trash(const std::string& path) const {
  auto moved = trash_to(path);
  if (!moved) return fail(std::move(moved).error());
  return std::move(moved->destination);
}

Result<TrashMove, std::string> Trasher::trash_to(const std::string& path) const {
  TrashEntry entry{AT_FDCWD, path, path, std::nullopt};
  // Has to live until trash_at returns, since entry.dir only borrows its descriptor. The
  // descriptor keeps naming the same folder even if the path is redirected later. If it cannot be
  // opened, or the path has no last component, the entry keeps the full path and AT_FDCWD, and
  // trash_at reports any failure.
  Fd folder;
  if (const auto name = last_component(path)) {
    const std::string parent = parent_path(path);
    // The folder as the path reaches it now, links included.
    folder = Fd(::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.ok()) {
      entry.dir = folder.get();
      entry.name = std::string(*name);
      // Restoring goes to the real folder even when the path came through a link.
      entry.original = join_path(open_folder_path(folder.get()).value_or(fs::canonical_or_same(parent)), *name);
    }
  }
  return trash_at(entry);
}

// An existing target gives EEXIST instead of being replaced, which is the answer the name loops
// below wait for. Only `name` is looked up in `dir`.
int rename_noreplace_at(int dir, const char* name, const char* to) {
  return ::renameat2(dir, name, AT_FDCWD, to, RENAME_NOREPLACE);
}

// Picks the deepest mount at or above the path, preferring those on the wanted device. Example:
// for /mnt/data/a on 8:17, with / on 8:1 and /mnt/data on 8:17, it gives /mnt/data. Gives nothing
// when no line covers the path.
std::optional<std::string> mount_point_of(dev_t dev, std::string_view path, std::string_view mountinfo) {
  std::optional<std::string> on_device, any;
  std::size_t on_device_depth = 0, any_depth = 0;
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // mount-id parent-id major:minor root mount-point options ...
    std::istringstream fields(line);
    std::string id, parent, devno, root, point;
    if (!(fields >> id >> parent >> devno >> root >> point)) continue;
    const std::string mount_point = recheck::detail::decode_mount_point(point);
    if (!at_or_below(path, mount_point)) continue;
    const std::size_t depth = path_components(mount_point).size();
    // A device field that cannot be read never equals dev, so such a line can only serve as the
    // fallback.
    const bool same_dev = device_number(devno) == std::optional<dev_t>(dev);
    // Later lines mount over earlier ones at the same point.
    if (same_dev && (!on_device || depth >= on_device_depth)) {
      on_device = mount_point;
      on_device_depth = depth;
    }
    if (!any || depth >= any_depth) {
      any = mount_point;
      any_depth = depth;
    }
  }
  // Some file systems (btrfs subvolumes) show another device number than
  // stat gives; the deepest mount above the path is then the one.
  return on_device ? on_device : any;
}

// A rename works only within one file system, so the Trash must be on the entry's device. The home
// Trash comes first, then the shared .Trash of the mount, then a folder of our own there. For uid
// 1000 on /mnt/usb the last two are /mnt/usb/.Trash/1000 and /mnt/usb/.Trash-1000.
Result<std::string, std::string> trash_dir_for(dev_t dev, const std::string& original) {
  if (const auto home = home_trash()) {
    if (const auto home_dev = device_of_future(*home); home_dev && *home_dev == dev) {
      // Once the home Trash is on the right device, failing to create it ends the search; the
      // folders at the mount point are not tried.
      if (!make_trash_parts(*home)) return fail(*home + ": " + OsError::last().text());
      return *home;
    }
  }
  // An unreadable mount table counts as empty and ends in the error below.
  const auto topdir = mount_point_of(dev, original, fs::read_file(recheck::kMountTable).value_or(""));
  if (!topdir) return fail("could not find the mount point of " + lossy_utf8(original));

  const std::string uid = std::to_string(::getuid());
  const std::string shared = join_path(*topdir, ".Trash");
  struct stat st;
  // The shared folder must be a real folder with the sticky bit, which stops users from renaming
  // or deleting each other's entries in it. If anything fails here, the search goes on to the
  // folder of our own.
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string mine = join_path(shared, uid);
    if ((::mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) && usable_own_folder(mine) && make_trash_parts(mine))
      return mine;
  }
  const std::string own = join_path(*topdir, ".Trash-" + uid);
  // EEXIST says only that something has this name, perhaps a link or another user's folder, so the
  // owner and type are checked next.
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return fail(lossy_utf8(own) + ": " + OsError::last().text());
  if (!usable_own_folder(own)) return fail(lossy_utf8(own) + " is not a folder of this user");
  if (!make_trash_parts(own)) return fail(lossy_utf8(own) + ": " + OsError::last().text());
  return own;
}

Result<TrashMove, std::string> SystemTrash::trash_at(const TrashEntry& entry) const {
  const auto refuse = [](const std::string& why) { return fail("could not move to the Trash: " + why); };
  const std::string& original = entry.original;
  const auto name = last_component(original);
  if (!name) return refuse(lossy_utf8(original) + " names no entry of its own");
  struct stat st;
  // Links are not followed: a link is trashed itself, and st_dev is the device it lies on, not
  // that of its target.
  if (::fstatat(entry.dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return refuse(OsError::last().text());
  if (!is(st, entry.identity)) return refuse(kSwapped);

  auto trash = trash_dir_for(st.st_dev, original);
  if (!trash) return refuse(trash.error());
  const std::string files = join_path(*trash, "files");
  const std::string info = join_path(*trash, "info");
  const std::string body =
      "[Trash Info]\nPath=" + percent_encode_path(original) + "\nDeletionDate=" + local_deletion_date() + "\n";

  // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on. The info file is written before the move,
  // so an entry in files arrives with its origin already recorded; each failure after that point
  // removes the info file again.
  for (unsigned n = 1; n <= kMaxNames; ++n) {
    const std::string entry_name = n == 1 ? std::string(*name) : std::string(*name) + "." + std::to_string(n);
    const std::string info_path = join_path(info, entry_name + ".trashinfo");
    // The info file claims the name: whoever creates it first owns it.
    Fd fd(::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) {
      if (errno == EEXIST) continue;
      return refuse(lossy_utf8(info_path) + ": " + OsError::last().text());
    }
    const bool written = write_all(fd.get(), body) == 0;
    // Saved at once, because closing the file and unlinking it can change errno.
    const OsError write_error = OsError::last();
    fd.reset();
    if (!written) {
      ::unlink(info_path.c_str());
      return refuse(lossy_utf8(info_path) + ": " + write_error.text());
    }
    const std::string target = join_path(files, entry_name);
    if (rename_(entry.dir, entry.name.c_str(), target.c_str()) == 0) {
      if (auto swapped = undo_if_swapped(entry, target)) {
        ::unlink(info_path.c_str());
        return refuse(*swapped);
      }
      return TrashMove{"Trash", target, fs::entry_identity(target)};
    }
    // Also saved before the unlink, since the branches below depend on this code.
    const OsError err = OsError::last();
    ::unlink(info_path.c_str());
    if (err.code == EEXIST) continue;  // a stray entry without its info file
    // Linux gives EXDEV between two mounts of one file system too, so equal device numbers do not
    // rule this out.
    if (err.code == EXDEV)
      return refuse(lossy_utf8(*trash) + " is on another file system and nothing is copied across file systems, "
                    "so the item stays where it is (" + err.text() + ")");
    return refuse(err.text());
  }
  return refuse("no free name in " + lossy_utf8(*trash));
}

// Takes the plain name if it is free, else adds the time in nanoseconds and a counter: "a", then
// "a.<nanos>.1", "a.<nanos>.2". No info file is written, so the original path is not recorded
// here.
Result<TrashMove, std::string> DirTrash::trash_at(const TrashEntry& entry) const {
  if (!make_folders(dir, 0777)) return fail(lossy_utf8(dir) + ": " + OsError::last().text());
  const auto last = last_component(entry.original);
  const std::string name = last ? lossy_utf8(*last) : std::string("item");
  if (entry.identity) {
    struct stat st;
    if (::fstatat(entry.dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !is(st, entry.identity)) {
      return fail("could not move to " + lossy_utf8(dir) + ": " + kSwapped);
    }
  }
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const unsigned long long nanos =
      ts.tv_sec < 0 ? 0ULL
                    : static_cast<unsigned long long>(ts.tv_sec) * 1000000000ULL + static_cast<unsigned long long>(ts.tv_nsec);
  std::string candidate = join_path(dir, name);
  // One try for the plain name plus kMaxNames tries with a suffix.
  for (unsigned n = 1; n <= kMaxNames + 1; ++n) {
    if (rename_(entry.dir, entry.name.c_str(), candidate.c_str()) == 0) {
      if (auto swapped = undo_if_swapped(entry, candidate)) {
        return fail("could not move to " + lossy_utf8(candidate) + ": " + *swapped);
      }
      // The first field is text for display and may be lossy; the second keeps the exact bytes of
      // the path.
      return TrashMove{lossy_utf8(candidate), candidate, fs::entry_identity(candidate)};
    }
    if (errno != EEXIST) return fail("could not move to " + lossy_utf8(candidate) + ": " + OsError::last().text());
    candidate = join_path(dir, name + "." + std::to_string(nanos) + "." + std::to_string(n));
  }
  return fail("could not move to " + lossy_utf8(dir) + ": no free name");
}

}  // namespace sorvane::clean
