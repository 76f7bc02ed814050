#include "data_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/dirents.h"
#include "base/fd.h"
#include "context/identity.h"

namespace sorvane::app {

std::optional<PasswordEntry> password_entry(uid_t uid) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  while (true) {
    int rc = getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || !found) return std::nullopt;
    return PasswordEntry{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
  }
}

namespace {

std::optional<std::string> password_home() {
  auto entry = password_entry(getuid());
  if (!entry || entry->home.empty()) return std::nullopt;
  return std::move(entry->home);
}

std::atomic<PasswordHomeLookup> g_password_home{password_home};

std::string join(std::string base, std::string_view name) {
  if (base.empty() || base.back() != '/') base += '/';
  base += name;
  return base;
}

}  // namespace

PasswordHomeLookup set_password_home_lookup(PasswordHomeLookup lookup) {
  return g_password_home.exchange(lookup ? lookup : password_home);
}

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home);
  return g_password_home.load()();
}

std::optional<std::string> data_folder() {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    auto home = home_folder();
    if (!home) return std::nullopt;
    base = join(*home, ".local/share");
  }
  return join(base, context::kAppIdentifier);
}

bool create_folders(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !create_folders(folder.substr(0, slash))) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::optional<ForeignFolder> foreign_data_folder(const std::string& data_dir) {
  std::string folder = data_dir;
  for (bool own = true;; own = false) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
      if (st.st_uid == ::geteuid() || (!own && st.st_uid == 0)) return std::nullopt;
      return ForeignFolder{folder, st.st_uid};
    }
    if (errno != ENOENT) return std::nullopt;  // later writes fail one by one, as they would
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    folder.resize(slash);
  }
}

namespace {

// Private now, when it is a folder or a regular file of this user; `depth`
// more levels of folders below a folder.
void make_private_at(int dir, const char* name, int flags, int depth) {
  // Non-blocking: a FIFO is opened without waiting and then left alone.
  const Fd fd(::openat(dir, name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) return;
  // A file with a second name may be someone's file linked in here: its
  // mode is not ours to change.
  if (!S_ISDIR(st.st_mode) && !(S_ISREG(st.st_mode) && st.st_nlink == 1)) return;
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd.get(), st.st_mode & 07700);
  if (!S_ISDIR(st.st_mode) || depth == 0) return;
  // Names first: one listing never nests inside another.
  std::vector<std::pair<std::string, unsigned char>> entries;
  (void)detail::for_each_dirent(fd.get(), [&](std::string_view entry, unsigned char type) {
    if (type == DT_DIR || type == DT_REG || type == DT_UNKNOWN) entries.emplace_back(entry, type);
  });
  for (const auto& [entry, type] : entries)
    make_private_at(fd.get(), entry.c_str(), type == DT_DIR ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW : O_RDONLY | O_NOFOLLOW,
                    depth - 1);
}

}  // namespace

void make_data_folder_private(const std::string& data_dir) {
  // The folder itself may be a link the user made to another disk; what
  // lies in it is ours to make, so nothing in it is followed.
  make_private_at(AT_FDCWD, data_dir.c_str(), O_RDONLY | O_DIRECTORY, 2);
}

}  // namespace sorvane::app
