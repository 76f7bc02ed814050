/*
 * Finds what takes the space directly below one path that a scan reported. finding_paths draws the
 * paths out of a stored scan, and inspect_dir refuses a path outside its `allowed` list before it
 * touches the disk. One InspectWalk then carries the clock, the deadline, the device and the hard
 * links already counted through every measurement, so the time limit covers the whole reply and
 * not each entry.
 */
#include "inspect/inspect_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/dirents.h"
#include "base/fd.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "state/last_scan.h"

namespace sorvane::app::inspect {

namespace {

std::vector<InspectChild> list_folder(InspectWalk& walk, int fd) {
  std::vector<std::string> names;
  // An entry that cannot be read is skipped; what was read is listed.
  (void)detail::for_each_dirent(fd, [&](std::string_view name, unsigned char) { names.emplace_back(name); });
  // The order decides the result: a file hard-linked below two entries is charged to the first one
  // measured, and entries late in the list are the ones cut short by the deadline.
  std::sort(names.begin(), names.end());

  std::vector<InspectChild> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    struct stat st;
    const bool dir = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    // Past the deadline the measurement returns 0, but the entry is still listed, so the count of
    // children stays complete.
    out.push_back(InspectChild{lossy_utf8(name), allocated_size_until(walk, fd, name), dir});
  }
  return out;
}

}  // namespace

std::vector<std::string> finding_paths(const std::optional<nlohmann::json>& last_scan) {
  std::vector<std::string> out;
  const nlohmann::json* findings = last_scan ? state::report_findings(*last_scan) : nullptr;
  if (!findings) return out;
  for (const auto& f : *findings)
    if (const std::string* path = state::text_member(f, "path")) out.push_back(*path);
  return out;
}

Result<InspectReport, std::string> inspect_dir(const std::vector<std::string>& allowed, const std::string& path,
                                               const MonotonicClock& now) {
  // Byte for byte: the page may only ask about what the scan reported.
  if (std::find(allowed.begin(), allowed.end(), path) == allowed.end())
    return fail(std::string("only items from the last scan can be inspected"));

  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail("can't read it: " + OsError::last().text());
  if (S_ISLNK(st.st_mode)) return fail(std::string("it's a symlink; sorvane never follows those"));

  InspectWalk walk;
  if (now) walk.now = now;
  walk.deadline = walk.now() + kInspectLimit;
  // Must be set before anything is measured: entries on another device count as 0 bytes.
  walk.device = static_cast<std::uint64_t>(st.st_dev);

  std::vector<InspectChild> children;
  if (S_ISDIR(st.st_mode)) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) return fail("can't list it: " + OsError::last().text());
    children = list_folder(walk, fd.get());
  } else {
    // Anything but a folder is reported as its own single child.
    const auto name = plain_file_name(path);
    children.push_back(InspectChild{lossy_utf8(name ? *name : std::string_view(path)),
                                    allocated_size_until(walk, AT_FDCWD, path), false});
  }
  return make_report(path, std::move(children), walk.partial);
}

}  // namespace sorvane::app::inspect
