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

// Held until the process ends: the lock lives as long as this descriptor.
Fd g_held;

}  // namespace

InstanceClaim claim_instance_lock(const std::string& lock_path) {
  const auto slash = lock_path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !create_folders(lock_path.substr(0, slash)))
    return InstanceClaim::unchecked;
  Fd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600));
  if (!fd.ok()) return InstanceClaim::unchecked;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return InstanceClaim::unchecked;
  // Anyone who can open the file can hold its lock: another user's file
  // tells nothing about our instance, and one of ours that others may open
  // (made before it was private) is closed to them from now on.
  if (st.st_uid != ::geteuid()) return InstanceClaim::unchecked;
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd.get(), st.st_mode & 0700);
  int rc;
  do rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno == EWOULDBLOCK ? InstanceClaim::taken : InstanceClaim::unchecked;
  g_held = std::move(fd);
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
