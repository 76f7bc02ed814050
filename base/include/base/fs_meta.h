#pragma once
// Metadata helpers shared by the walkers, the detectors and the cleanup
// engine.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/os_error.h"
#include "base/result.h"

namespace sorvane::fs {

// The path with every symbolic link resolved, or the failure's error.
Result<std::string, OsError> canonical(std::string_view path);
// The same, or the path as given when it cannot be resolved.
std::string canonical_or_same(std::string_view path);

// A folder, symbolic links followed.
bool is_folder(std::string_view path);

// lstat, or the failure's error.
Result<struct stat, OsError> lstat_path(std::string_view path);

// Modification time of the entry itself (links not followed) in seconds,
// fraction included; 0 when it cannot be read or lies before the epoch.
double mtime_secs(std::string_view path);

// What tells one file-system object from another over time: its device and
// inode, which a rename keeps, and its birth time where the file system
// records one. Inode numbers are handed out again soon after a delete
// (an emptied Trash), so the birth time is what tells a new object from the
// old one; it is compared only when both sides have it.
struct EntryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Nanoseconds since 1970, only ever compared, never made a time; none
  // where not kept, before 1970 or past what 64 bits hold.
  std::optional<std::int64_t> birth_ns = std::nullopt;
  bool operator==(const EntryIdentity&) const = default;
};

// The identity of the entry at `path` itself (links not followed).
std::optional<EntryIdentity> entry_identity(std::string_view path);

// Whether `now` is the object `recorded` was taken from.
bool same_entry(const EntryIdentity& recorded, const EntryIdentity& now);

inline std::uint64_t allocated_bytes(const struct stat& st) {
  return st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512u : 0u;
}

}  // namespace sorvane::fs
