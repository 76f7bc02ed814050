#pragma once
// An item held by descriptors from its re-check to its action, so that every
// later re-check and the action itself work on exactly what was checked.
//
// A check by path says nothing about the moment after it: when a folder above
// the item is swapped for a symbolic link, or the item for another folder,
// between the check and the action, an action by path lands on something that
// was never scanned. A Pin opens the item's folder from "/" one component at
// a time without following links, keeps the descriptor and the identity
// (device, inode) of every folder on the way, and the item's own identity.
// What follows works through those descriptors:
// - the walk, the Trash move and the permanent delete go through the pinned
//   parent (openat, renameat2, unlinkat) and confirm the item's identity there;
// - the nested-repository check looks for ".git" in the pinned folders;
// - git can't take a descriptor, so it is given the pinned project as
//   "/proc/PID/fd/N" (`handle`): the kernel resolves that name to the open
//   folder itself, wherever its path leads now. It names our process id, not
//   "self", because git is another process, and our descriptors (all
//   close-on-exec) are not its own; a process of the same user may follow
//   our /proc links. Below that folder git still works by path, so once the
//   git re-checks are done `still_same` resolves the item's path again by
//   name, links not followed, and refuses when any folder on the way or the
//   item is not the one pinned. Only then does the action run.
// What is left is the moment between `still_same` and the rename or unlink;
// both go through the pinned parent and confirm the item's identity there, so
// a swap in that moment can move the item's folder, never redirect the action.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/fd.h"
#include "sorvane/clean/recheck.h"

namespace sorvane::clean {

class Pin {
 public:
  // The checks of recheck::real_target (same refusals), then pins the item:
  // its folder is `expected_parent` when given (the folder resolved at plan
  // time; the folder as written must still lead to that very folder), else
  // the folder as written.
  static Result<Pin, std::string> open(std::string_view path, bool require_folder,
                                       const std::optional<std::string>& expected_parent);

  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  int parent_fd() const { return chain_.back().fd.get(); }
  dev_t dev() const { return st_.st_dev; }
  ino_t ino() const { return st_.st_ino; }
  bool is_folder() const;
  // Allocated bytes of the item as pinned.
  std::uint64_t own_bytes() const;

  // The pinned folder that `folder` names (the item's folder or one above
  // it); -1 when it is none of them.
  int folder_fd(std::string_view folder) const;
  // A path that leads exactly to that pinned folder, for programs that take
  // only paths; nothing when `folder` is not pinned.
  std::optional<std::string> handle(std::string_view folder) const;
  // The pinned folders strictly between `top` and the item, outermost first.
  std::vector<std::pair<std::string, int>> folders_below(std::string_view top) const;

  // The item's path still leads, component by component and without
  // following links, through the pinned folders to the pinned item. The
  // refusals: "its folder {} was replaced while it was re-checked",
  // "it was replaced while it was re-checked".
  recheck::Check still_same() const;

  // Where the item lies now: the present path of its pinned folder joined
  // with its name; the pinned folder's path when the kernel can't tell.
  std::string origin() const;

  // recheck::walk_checked on the pinned item, through its descriptors; a
  // non-folder gives its own allocated size.
  Result<std::uint64_t, std::string> walk(recheck::NestedGit nested) const;

 private:
  struct Folder {
    std::string path;
    Fd fd;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  Pin() = default;

  std::string path_;
  std::string name_;
  std::vector<Folder> chain_;                  // "/" first, the item's folder last
  std::optional<std::string> written_parent_;  // the folder as written, when it is not the pinned path
  struct stat st_ {};
};

// The present path of an open folder, as the kernel tells it; nothing when
// it can't tell or the folder was deleted.
std::optional<std::string> open_folder_path(int fd);

}  // namespace sorvane::clean
