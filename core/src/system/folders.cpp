/*
 * Lists folders, picks the first candidate that exists and tells when something was last used.
 * Entries are examined relative to the open folder, and links among them are not followed.
 * Failures give an empty list or no value instead of an error, so detectors can probe paths that
 * may not exist.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/dirents.h"
#include "base/fd.h"
#include "base/paths.h"
#include "items.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {

namespace {

enum class Kind { File, Dir, Other };

// The listing's own type; only when the file system gives none is the entry's
// metadata read, still without following a link.
std::optional<Kind> entry_kind(int dirfd, std::string_view name, unsigned char type) {
  switch (type) {
    case DT_REG: return Kind::File;
    case DT_DIR: return Kind::Dir;
    case DT_UNKNOWN: break;
    default: return Kind::Other;
  }
  struct stat st;
  // `name` is passed on as a C string, so the view must end at a terminating null.
  if (::fstatat(dirfd, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Dir;
  return Kind::Other;
}

// Calls `fn(dirfd, name, d_type)` for every entry except "." and "..";
// a listing that fails part-way keeps what was read.
template <class F>
void for_each_entry(const std::string& dir, F&& fn) {
  const Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return;
  (void)detail::for_each_dirent(fd.get(), [&](std::string_view name, unsigned char type) { fn(fd.get(), name, type); });
}

std::vector<std::string> entries_of(const std::string& dir, Kind want) {
  std::vector<std::string> out;
  for_each_entry(dir, [&](int dfd, std::string_view name, unsigned char type) {
    // An entry whose metadata can't be read has no kind, equals neither wanted one and is left
    // out.
    if (entry_kind(dfd, name, type) == want) out.push_back(join_path(dir, name));
  });
  // The system returns entries in no fixed order; sorting makes the results repeatable.
  std::sort(out.begin(), out.end(), PathLess{});
  return out;
}

std::optional<std::int64_t> touched_stat(const struct stat& st) {
  const std::int64_t mtime = st.st_mtim.tv_sec;
  // Access time counts for regular files only, since merely listing a folder can update the
  // folder's own. With mtime 100 and atime 200, a file gives 200 and a folder 100.
  if (S_ISREG(st.st_mode)) return std::max<std::int64_t>(mtime, st.st_atim.tv_sec);
  return mtime;
}

}  // namespace

std::vector<std::string> files(const std::string& dir) { return entries_of(dir, Kind::File); }
std::vector<std::string> subdirs(const std::string& dir) { return entries_of(dir, Kind::Dir); }

std::optional<std::string> real_dir(const std::string& path) {
  struct stat st;
  // lstat() looks at the link itself, so a link to a folder is refused, and a cleanup won't be
  // aimed at a link.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return path;
}

// The order of the candidates is their priority: the first real folder wins, and later ones aren't
// looked at.
std::optional<std::string> first_dir(const std::vector<std::string>& candidates) {
  for (const auto& c : candidates)
    if (auto d = real_dir(c)) return d;
  return std::nullopt;
}

std::optional<std::string> first_dir(const std::vector<std::optional<std::string>>& candidates) {
  for (const auto& c : candidates)
    if (c)
      if (auto d = real_dir(*c)) return d;
  return std::nullopt;
}

std::optional<std::int64_t> touched(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return touched_stat(st);
}

// Looks at the path and its direct entries only, so a change deeper down shows just through those.
// For a plain file the listing fails to open and the file's own time remains.
std::optional<std::int64_t> last_used(const std::string& path) {
  std::optional<std::int64_t> newest = touched(path);
  for_each_entry(path, [&](int dfd, std::string_view name, unsigned char) {
    struct stat st;
    if (::fstatat(dfd, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    raise_newest(newest, touched_stat(st));
  });
  return newest;
}

}  // namespace sorvane::system
