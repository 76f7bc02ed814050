#pragma once
// Reading and writing the application's files in its data folder: whole
// files through a temporary file renamed over the target, whole files in
// place, single appended lines, and whole files read back under a size cap.
// Files are created with mode 0600 (kDataFileMode) before the umask:
// the data folder's files are its user's alone. Nothing is synced to disk. A failure is the operating system's error.
//
// Only regular files are written or read. Every open is non-blocking and
// the type is checked on the descriptor before a byte moves or the file is
// truncated, so a FIFO or a device in a file's place fails at once (ENXIO
// when a FIFO has no reader, EINVAL otherwise) instead of holding the caller
// for as long as nobody opens the other end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/fd.h"
#include "base/os_error.h"
#include "base/result.h"

namespace sorvane::app::state {

inline constexpr unsigned kDataFileMode = 0600;

// Makes `temp` anew for writing, 0600 before the umask: whatever had that
// name goes first (a name only: a hard link's other names and a symbolic
// link's target stay as they were) and the file is created exclusively,
// never through a link, so a name planted beside our files can never
// receive them.
Fd create_temp(const std::string& temp);

// Writes `bytes` to `temp` (made by create_temp), then renames it over
// `target`. A temporary file left by a failure stays.
std::optional<OsError> write_replacing(const std::string& target, const std::string& temp,
                                       std::string_view bytes);
// Creates or truncates `target` and writes `bytes`; `mode` is that of a
// file it creates (a file the user saves outside the data folder is not
// private).
std::optional<OsError> write_in_place(const std::string& target, std::string_view bytes,
                                      unsigned mode = kDataFileMode);
// Appends `bytes` (whole lines) to `path`, created when missing. A file that
// does not end in "\n" (a line cut short by a full disk or a crash) gets one
// first, so the new line never joins that fragment; a write that fails part
// way is cut back off the file unless something else was appended since.
// Appends of our processes hold an exclusive flock for that check, the write
// and the cut (see open_locked).
std::optional<OsError> append_bytes(const std::string& path, std::string_view bytes);

// Opens the regular file `path` with `flags` (add O_CREAT to make a missing
// one, 0600) and takes the exclusive flock that appends hold, on the file the
// name holds once the lock is ours. Every append and every rewrite of an
// appended file goes through here, so an append never lands between a
// rewrite's reading and its rename: the rewrite reads the file under the
// lock and renames its copy over it before letting go, and an append that
// waited on the file it replaced sees that the name holds another file and
// opens that one instead. A file system without locks gets the descriptor
// unlocked, as before; errno and an empty owner on failure.
Fd open_locked(const std::string& path, int flags);

// The whole file when it holds at most `max_bytes`; EFBIG when it holds
// more, without reading it.
Result<std::string, OsError> read_capped(const std::string& path, std::uint64_t max_bytes);

}  // namespace sorvane::app::state
