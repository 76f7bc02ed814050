/*
 * Deletes one file or folder tree through open descriptors, so that what was checked is what goes.
 * Both entry points end in delete_entry, with an identity taken either from a fresh lstat or from
 * a Pin. It compares that identity, opens the folder, compares again, checks the mount, and lets
 * empty_folder clear the tree depth first before removing the folder itself. The first failure
 * ends the work, and entries removed before it stay removed.
 */
#include "sorvane/clean/delete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/dirents.h"
#include "base/fd.h"
#include "base/fs_meta.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "last_component.h"
#include "sorvane/clean/pin.h"

namespace sorvane::clean {

namespace {

// Where a folder lives: its device and, where the kernel tells, its mount.
// Two folders on one device can still be different mounts (a bind mount).
struct Place {
  dev_t dev = 0;
  std::optional<std::uint64_t> mnt;
  bool same(const Place& o) const {
    if (dev != o.dev) return false;
    // Mount ids count only when both sides have one; otherwise the device alone decides.
    return !mnt || !o.mnt || *mnt == *o.mnt;
  }
};

// None means fstat failed, with errno still set for the caller's message. A failed statx only
// leaves `mnt` empty.
std::optional<Place> place_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  Place p{st.st_dev, std::nullopt};
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 &&
      (sx.stx_mask & STATX_MNT_ID)) {
    p.mnt = sx.stx_mnt_id;
  }
  return p;
}

std::string could_not(int err) { return fmt::format("could not delete: {}", OsError{err}.text()); }

// Empties the open folder `fd` (shown as `shown` in messages).
recheck::Check empty_folder(int fd, const std::string& shown, const Place& root) {
  std::vector<std::string> names;
  // The whole listing is read before anything goes, so removing entries
  // cannot disturb it.
  const int rc = sorvane::detail::for_each_dirent(fd, [&](std::string_view n, unsigned char) { names.emplace_back(n); });
  if (rc != 0) return fail(could_not(rc));
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished after the listing is already in the wanted state.
      if (errno == ENOENT) continue;
      return fail(could_not(errno));
    }
    // The stat did not follow links, so a link to a folder takes the other branch: the link is
    // unlinked and its target is left alone.
    if (S_ISDIR(st.st_mode)) {
      Fd child(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child.get() < 0) return fail(could_not(errno));
      const std::string child_shown = join_path(shown, name);
      auto here = place_of(child.get());
      if (!here) return fail(could_not(errno));
      // Checked before descending, so nothing on the other mount is touched. A bind mount with the
      // same device but mount id 41 against the root's 30 is refused here.
      if (!here->same(root)) {
        return fail(fmt::format("could not delete: another filesystem is mounted inside ({})",
                                lossy_utf8(child_shown)));
      }
      if (auto r = empty_folder(child.get(), child_shown, root); !r) return r;
      // Fails if something was created in the folder after its listing was read; such an entry is
      // reported, not removed.
      if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) return fail(could_not(errno));
    } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return fail(could_not(errno));
    }
  }
  return Unit{};
}

// Removes the entry `leaf` of the open folder `parent`, which must be the
// entry of identity (dev, ino) that was checked; `path` names it in messages.
recheck::Check delete_entry(int parent, const std::string& leaf, std::string_view path, dev_t dev, ino_t ino) {
  // Look again through the descriptor: this is the entry that will go.
  struct stat now {};
  if (::fstatat(parent, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return fail(could_not(errno));
  if (S_ISLNK(now.st_mode)) return fail(std::string("refusing to delete a symlink target"));
  if (now.st_dev != dev || now.st_ino != ino) {
    return fail(std::string("could not delete: it was replaced while being deleted"));
  }

  if (!S_ISDIR(now.st_mode)) {
    if (::unlinkat(parent, leaf.c_str(), 0) != 0) return fail(could_not(errno));
    return Unit{};
  }

  Fd dfd(::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dfd.ok()) {
    // The entry was a folder at the stat above, so either error means it has changed since then.
    if (errno == ELOOP || errno == ENOTDIR) return fail(std::string("refusing to delete a symlink target"));
    return fail(could_not(errno));
  }
  struct stat opened {};
  if (::fstat(dfd.get(), &opened) != 0) return fail(could_not(errno));
  // The name could have been given to another folder between the stat and the open. Only the
  // descriptor tells which folder is about to be emptied.
  if (opened.st_dev != dev || opened.st_ino != ino) {
    return fail(std::string("could not delete: it was replaced while being deleted"));
  }
  auto root = place_of(dfd.get());
  if (!root) return fail(could_not(errno));
  auto above = place_of(parent);
  if (!above) return fail(could_not(errno));
  // A mount point differs from its parent folder. This must come before emptying, since the final
  // removal would refuse a mount point only after its contents were gone.
  if (!above->same(*root)) return fail(std::string("could not delete: it is a separate mounted filesystem"));
  if (auto r = empty_folder(dfd.get(), std::string(path), *root); !r) return r;
  if (::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) != 0) return fail(could_not(errno));
  return Unit{};
}

}  // namespace

recheck::Check delete_checked(std::string_view path, bool walked) {
  auto st = fs::lstat_path(path);
  if (!st) return fail(st.error().text());
  if (S_ISLNK(st->st_mode)) return fail(std::string("refusing to delete a symlink target"));
  // The lstat comes before this walk, so an entry replaced while the walk runs no longer matches
  // the identity passed to delete_entry. `walked` skips the walk; anything but a folder never
  // needs it.
  if (S_ISDIR(st->st_mode) && !walked) {
    if (auto w = recheck::walk_checked(path, recheck::NestedGit::Allow); !w) return fail(w.error());
  }

  const auto name = last_component(path);
  const std::string parent = parent_path(path);
  // Without both a name and a parent there is no open folder to unlink from, so this is reported
  // as EINVAL.
  if (!name || parent.empty()) return fail(could_not(EINVAL));
  Fd pfd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!pfd.ok()) return fail(could_not(errno));
  return delete_entry(pfd.get(), std::string(*name), path, st->st_dev, st->st_ino);
}

// Uses the parent descriptor and identity held by the pin, so the path is not looked up again and
// serves only for messages.
recheck::Check delete_pinned(const Pin& pin) {
  return delete_entry(pin.parent_fd(), pin.name(), pin.path(), pin.dev(), pin.ino());
}

}  // namespace sorvane::clean
