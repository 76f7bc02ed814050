#pragma once
// One running application per data folder, also where no session bus can
// carry a second launch to the running one: the instance that runs holds an
// exclusive lock (flock) on "instance.lock" in the data folder for the
// rest of its life; the kernel lets it go when the process ends, however it
// ends. The descriptor is close-on-exec, so no child of ours keeps the lock
// after we are gone.
//
// The bus stays the first way: a launch that reaches the running instance
// over it hands over and never gets here.

#include <string>

namespace sorvane::app::startup {

enum class InstanceClaim {
  ours,       // this process holds the lock now
  taken,      // another process holds it
  unchecked,  // no lock file could be made (no data folder, a read-only one): run as before
};

// Takes the lock at `lock_path`, creating the file (0600) and its folders
// (0700, as create_folders). Only a regular file of this user is locked,
// never through a symbolic link; another user's is `unchecked`.
InstanceClaim claim_instance_lock(const std::string& lock_path);

// The data folder's "instance.lock".
std::string instance_lock_path(const std::string& data_dir);

// For the shell, when this process becomes the primary instance: false,
// after saying so on stderr, when another instance already runs.
bool claim_single_instance();

}  // namespace sorvane::app::startup
