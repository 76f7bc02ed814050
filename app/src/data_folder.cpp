#include "data_folder.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "context/identity.h"

namespace sorvane::app {

namespace {

std::optional<std::string> password_home() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  while (true) {
    int rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
  }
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

}  // namespace sorvane::app
