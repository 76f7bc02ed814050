#pragma once
// The parallel folder traversal every search of the scan roots stands on.
// One task per folder on the oneTBB pool; each folder that could be listed is
// handed to the visitor (parents before their children) with its depth and
// entries. Never follows symbolic links, never enters `.git`, skips fixed
// folder names and the options' skip paths, and counts what it could not
// read. What is found is the visitor's business.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"
#include "base/result.h"
#include "sorvane/progress.h"

namespace sorvane {

// The entry's own type: a symbolic link to a folder is a Symlink.
enum class EntryKind : std::uint8_t { Dir = 0, File = 1, Symlink = 2, Other = 3 };

struct Entry {
  std::string name;  // raw bytes, as the kernel listed them
  EntryKind kind = EntryKind::Other;
};

struct WalkOptions {
  std::vector<std::string> skip_names;  // never entered (exact bytes)
  std::vector<std::string> skip_paths;  // never entered (path equality)
  // Roots are depth 0; a folder's sub-folders are entered only while its
  // depth is below this.
  std::uint32_t max_depth = 8;
  // Opens a folder for listing: returns a descriptor or -1 with errno set.
  // Empty means ::open. Tests replace it to make a folder unreadable where
  // mode bits cannot (a root process ignores them).
  std::function<int(const char* path, int flags)> open_folder;

  // The fixed skip names, no skip paths and depth 8.
  static WalkOptions defaults();
};

struct WalkStats {
  std::uint64_t folders = 0;            // listed and handed to the visitor
  std::uint64_t permission_denied = 0;  // EACCES or EPERM
  std::uint64_t other_errors = 0;       // anything else but a vanished folder
};

namespace walk {

// Called concurrently from pool threads for every listed folder: its path,
// its depth (roots 0) and its entries in listing order. Must be thread-safe.
using Visitor =
    std::function<void(const std::string& dir, std::uint32_t depth, const std::vector<Entry>& entries)>;

// The 37 folder names that the default options never enter.
const std::vector<std::string>& default_skip_names();
// One of those names.
bool is_default_skip_name(std::string_view name);

// Walks every root (a root equal to a skip path is left out; a root given
// twice is walked twice) and returns once every task has finished. A root is
// opened as given, so a root that is a symbolic link to a folder is listed.
WalkStats walk(const std::vector<std::string>& roots, const WalkOptions& options, const Progress& progress,
               const Visitor& visitor);

// Lists one folder (following a symbolic link at `dir` itself), without "."
// and "..", in the kernel's order. Fails only when the folder cannot be
// opened; a read error part-way ends the list early.
Result<std::vector<Entry>, OsError> read_entries(const std::string& dir);

// The given skip paths in the form a walk compares them: canonical where
// possible, else as given. A run keeps its own list; nothing is process-wide.
std::vector<std::string> canonical_skip_paths(const std::vector<std::string>& paths);

}  // namespace walk
}  // namespace sorvane
