#pragma once
// Reading and writing the application's files in its data folder: whole
// files through a temporary file renamed over the target, whole files in
// place, single appended lines, and whole files read back under a size cap.
// Files are created with mode 0666 before the umask; nothing is synced to
// disk. A failure is the operating system's error.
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

#include "base/os_error.h"
#include "base/result.h"

namespace sorvane::app::state {

inline constexpr unsigned kDataFileMode = 0600;

// Writes `bytes` to `temp` (created or truncated), then renames it over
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
// and the cut.
std::optional<OsError> append_bytes(const std::string& path, std::string_view bytes);

// The whole file when it holds at most `max_bytes`; EFBIG when it holds
// more, without reading it.
Result<std::string, OsError> read_capped(const std::string& path, std::uint64_t max_bytes);

}  // namespace sorvane::app::state
