#pragma once
// Permanent deletion of a target that was re-checked just before.
//
// Everything is done relative to open folder descriptors: the target is
// opened with O_NOFOLLOW|O_DIRECTORY and emptied with unlinkat, so a folder
// swapped for a symbolic link after the check is refused instead of followed,
// and a folder on another device or mount met on the way stops the delete.

#include <string_view>

#include "sorvane/clean/pin.h"
#include "sorvane/clean/recheck.h"

namespace sorvane::clean {

// Removes the target for good. `walked` says the target was already walked
// with recheck::walk_checked; without it the folder is walked first. The
// refusal texts: the metadata error's own text, "refusing to delete a
// symlink target", "could not delete: {}".
recheck::Check delete_checked(std::string_view path, bool walked);

// Removes the pinned item for good, through its pinned folder: only the very
// entry that was checked goes (the refusals of delete_checked, and "could not
// delete: it was replaced while being deleted").
recheck::Check delete_pinned(const Pin& pin);

}  // namespace sorvane::clean
