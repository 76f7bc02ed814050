#pragma once
// Where Trash moves go. SystemTrash is our own freedesktop.org Trash (home
// Trash, or the Trash at the top of the item's mount); DirTrash is a plain
// folder (SORVANE_TRASH_DIR). Both only rename: a move never replaces an
// existing entry (RENAME_NOREPLACE, next name on EEXIST) and never copies
// across file systems. Each returns the exact place it moved the item to.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/fs_meta.h"
#include "base/result.h"

namespace sorvane::clean {

struct TrashMove {
  std::string destination;              // "Trash", or the new path as text
  std::optional<std::string> location;  // where the entry now lies
  // The entry as it arrived there, so that an undo can tell it from
  // whatever takes its original path later; none when it could not be read.
  std::optional<fs::EntryIdentity> identity = std::nullopt;
};

// The rename step: the entry `name` of the open folder `dir` to the path
// `to`, never replacing (0, or -1 with errno). Replaceable so that tests can
// reach failures a test machine cannot produce on demand.
using RenameFn = int (*)(int dir, const char* name, const char* to);
int rename_noreplace_at(int dir, const char* name, const char* to);

// What to move: the entry `name` of the open folder `dir`. `original` is
// where it lies (the trashinfo Path and the name in the Trash come from it).
// With `identity`, the entry must be that (device, inode) when it is moved;
// one that was swapped meanwhile is refused, or moved back when the swap
// fell between the last look and the rename.
struct TrashEntry {
  int dir = -1;
  std::string name;
  std::string original;
  std::optional<std::pair<dev_t, ino_t>> identity;
};

class Trasher {
 public:
  virtual ~Trasher() = default;
  // The destination text, or an error message; the path stays on failure.
  Result<std::string, std::string> trash(const std::string& path) const;
  // Moves the entry a path names now (its folder resolved through links).
  Result<TrashMove, std::string> trash_to(const std::string& path) const;
  virtual Result<TrashMove, std::string> trash_at(const TrashEntry& entry) const = 0;
};

class SystemTrash final : public Trasher {
 public:
  explicit SystemTrash(RenameFn rename = &rename_noreplace_at) : rename_(rename) {}
  // Writes info/NAME.trashinfo (O_EXCL) first, then renames into files/NAME.
  Result<TrashMove, std::string> trash_at(const TrashEntry& entry) const override;

 private:
  RenameFn rename_;
};

class DirTrash final : public Trasher {
 public:
  explicit DirTrash(std::string dir, RenameFn rename = &rename_noreplace_at) : dir(std::move(dir)), rename_(rename) {}
  // Moves to dir/NAME, or dir/NAME.NANOS.N when that is taken.
  Result<TrashMove, std::string> trash_at(const TrashEntry& entry) const override;

  std::string dir;

 private:
  RenameFn rename_;
};

// The Trash folder SystemTrash uses for an entry of device `dev` at the
// absolute path `original`, creating it (and files/, info/) when needed:
// the home Trash on its own device, else TOPDIR/.Trash/UID when TOPDIR/.Trash
// is a real sticky folder, else TOPDIR/.Trash-UID.
Result<std::string, std::string> trash_dir_for(dev_t dev, const std::string& original);

// The mount point holding `path` on device `dev`, from the text of
// /proc/self/mountinfo (octal escapes decoded); the deepest one wins.
std::optional<std::string> mount_point_of(dev_t dev, std::string_view path, std::string_view mountinfo);

}  // namespace sorvane::clean
