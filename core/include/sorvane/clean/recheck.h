#pragma once
// The checks that run just before the cleanup engine touches anything. A plan
// can be minutes or days old; each check reads the disk again and passes or
// refuses with a one-line, lower-case text. None of them changes anything.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/fd.h"

namespace sorvane::clean::recheck {

// A refusal is the text shown to the user; success carries no value.
using Check = Result<Unit, std::string>;

// How a walk treats entries named ".git" inside the walked folder.
enum class NestedGit {
  Allow,     // not looked at
  Refuse,    // any ".git" at any depth refuses
  AllowTop,  // as Refuse, except directly inside the walked folder (a worktree's own .git)
};

// The purely textual part of the protected-path rule: absolute, no "..",
// at least three named components, not the home folder or above it.
Check lexically_protected(std::string_view path, std::string_view home);

// lexically_protected on the path, and again with its parent resolved
// through symbolic links when that gives a different path. (The name
// "protected" is a keyword in C++.)
Check protected_path(std::string_view path, std::string_view home);

// The target exists, is no symbolic link, is a folder when required, and its
// parent still resolves to `expected_parent` (or, without one, to itself).
Check real_target(std::string_view path, bool require_folder,
                  const std::optional<std::string>& expected_parent);

// Allocated bytes of the whole folder, or a refusal for a mount at or inside
// it, a nested checkout (per `nested`) or anything unreadable.
Result<std::uint64_t, std::string> walk_checked(std::string_view path, NestedGit nested);

struct Measured {
  std::uint64_t bytes = 0;
  bool partial = false;  // some entry inside could not be read
};
// What is there now; nothing when the path cannot be inspected.
std::optional<Measured> measure_dir(std::string_view path);

// The kernel's mount table of this process.
inline constexpr const char* kMountTable = "/proc/self/mountinfo";

namespace detail {
// Decodes the kernel's octal escapes (\040 for a space, ...) of a mount point
// into the raw bytes of the path.
std::string decode_mount_point(std::string_view field);
// The first mount point of the table that equals or lies below one of the
// given folders, decoded to raw bytes; nothing when there is none.
std::optional<std::string> mount_inside(std::string_view mountinfo, std::string_view path,
                                        std::string_view canonical);
// The walk of the folder open as `top` (whose metadata is `top_st`), below a
// folder on device `parent_dev`. `shown` names it in refusals and, with its
// resolved form `canonical`, is matched against the mount table. Everything
// below `top` is opened relative to its parent's descriptor.
Result<std::uint64_t, std::string> walk_open(Fd top, const struct stat& top_st, dev_t parent_dev,
                                             std::string_view shown, std::string_view canonical, NestedGit nested,
                                             const std::optional<std::string>& mountinfo);
// The walk with the mount table given, so tests can feed a table of their own.
Result<std::uint64_t, std::string> walk_checked_with(std::string_view path, NestedGit nested,
                                                     const std::optional<std::string>& mountinfo);
}  // namespace detail

}  // namespace sorvane::clean::recheck
