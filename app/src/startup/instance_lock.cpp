#include "startup/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/fd.h"
#include "data_folder.h"

namespace sorvane::app::startup {

namespace {

// Held until the process ends: each lock lives as long as its descriptor.
struct Held {
  Fd folder;
  Fd file;
};
Held g_held;

enum class Lock { held, busy, none };

Lock try_lock(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return Lock::held;
  return errno == EWOULDBLOCK ? Lock::busy : Lock::none;
}

// The data folder's own lock. Nobody but its user can make the folder (it
// lies in the user's home, and a start refuses a folder of another user),
// so nobody else's file can stand in for it, and once it is private nobody
// else can open it to hold the lock. `folder` is empty unless it is held.
Lock lock_folder(const std::string& path, Fd& folder) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) return Lock::none;
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd.get(), st.st_mode & 07700);
  const Lock lock = try_lock(fd.get());
  if (lock == Lock::held) folder = std::move(fd);
  return lock;
}

// "instance.lock", which earlier versions lock alone: an earlier version
// still running keeps this one from starting beside it, and it from
// starting beside this one.
Lock lock_file(const std::string& path, Fd& file) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600));
  if (!fd.ok()) return Lock::none;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Lock::none;
  // Anyone who can open the file can hold its lock: another user's file
  // tells nothing about our instance (the folder's lock speaks for it), and
  // one of ours that others may open (made before it was private) is closed
  // to them from now on.
  if (st.st_uid != ::geteuid()) return Lock::none;
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd.get(), st.st_mode & 0700);
  const Lock lock = try_lock(fd.get());
  if (lock == Lock::held) file = std::move(fd);
  return lock;
}

}  // namespace

InstanceClaim claim_instance_lock(const std::string& lock_path) {
  const auto slash = lock_path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : lock_path.substr(0, slash);
  if (slash != std::string::npos && slash > 0 && !create_folders(folder)) return InstanceClaim::unchecked;
  Held held;
  const Lock on_folder = lock_folder(folder, held.folder);
  if (on_folder == Lock::busy) return InstanceClaim::taken;
  const Lock on_file = lock_file(lock_path, held.file);
  if (on_file == Lock::busy) return InstanceClaim::taken;
  if (on_folder != Lock::held && on_file != Lock::held) return InstanceClaim::unchecked;
  g_held = std::move(held);
  return InstanceClaim::ours;
}

std::string instance_lock_path(const std::string& data_dir) { return data_dir + "/instance.lock"; }

bool claim_single_instance() {
  const auto data_dir = data_folder();
  if (!data_dir) return true;  // setup reports the missing data folder
  if (claim_instance_lock(instance_lock_path(*data_dir)) != InstanceClaim::taken) return true;
  std::fputs("sorvane: sorvane-app is already running, and this launch could not reach it over the session bus "
             "to bring it to the front; leaving it running\n",
             stderr);
  std::fflush(stderr);
  return false;
}

}  // namespace sorvane::app::startup
