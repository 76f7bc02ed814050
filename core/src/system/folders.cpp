#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/paths.h"
#include "items.h"
#include "sorvane/system/framework.h"

namespace sorvane::system {

namespace {

enum class Kind { File, Dir, Other };

// The listing's own type; only when the file system gives none is the entry's
// metadata read, still without following a link.
std::optional<Kind> entry_kind(int dirfd, const dirent* e) {
  switch (e->d_type) {
    case DT_REG: return Kind::File;
    case DT_DIR: return Kind::Dir;
    case DT_UNKNOWN: break;
    default: return Kind::Other;
  }
  struct stat st;
  if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Dir;
  return Kind::Other;
}

// Calls `fn(dirfd, entry)` for every entry except "." and "..".
template <class F>
bool for_each_entry(const std::string& dir, F&& fn) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    fn(::dirfd(d), e);
  }
  ::closedir(d);
  return true;
}

std::vector<std::string> entries_of(const std::string& dir, Kind want) {
  std::vector<std::string> out;
  for_each_entry(dir, [&](int dfd, const dirent* e) {
    if (entry_kind(dfd, e) == want) out.push_back(join_path(dir, e->d_name));
  });
  std::sort(out.begin(), out.end(), PathLess{});
  return out;
}

std::optional<std::int64_t> touched_stat(const struct stat& st) {
  const std::int64_t mtime = st.st_mtim.tv_sec;
  if (S_ISREG(st.st_mode)) return std::max<std::int64_t>(mtime, st.st_atim.tv_sec);
  return mtime;
}

}  // namespace

std::vector<std::string> files(const std::string& dir) { return entries_of(dir, Kind::File); }
std::vector<std::string> subdirs(const std::string& dir) { return entries_of(dir, Kind::Dir); }

std::optional<std::string> real_dir(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return path;
}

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

std::optional<std::int64_t> last_used(const std::string& path) {
  std::optional<std::int64_t> newest = touched(path);
  for_each_entry(path, [&](int dfd, const dirent* e) {
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    raise_newest(newest, touched_stat(st));
  });
  return newest;
}

}  // namespace sorvane::system
