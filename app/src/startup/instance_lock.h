#pragma once
// One running application per data folder, also where no session bus can
// carry a second launch to the running one: the instance that runs holds an
// exclusive lock (flock) on the data folder itself, and on "instance.lock"
// in it, for the rest of its life; the kernel lets them go when the process
// ends, however it ends. The descriptors are close-on-exec, so no child of
// ours keeps a lock after we are gone.
//
// The folder's lock is the one that cannot be dodged: a file in it may be
// another user's (made by a run as root), but the folder is its user's,
// since a start refuses one of another user. The file's lock is what
// earlier versions take.
//
// The bus stays the first way: a launch that reaches the running instance
// over it hands over and never gets here.

#include <string>

namespace sorvane::app::startup {

enum class InstanceClaim {
  ours,       // this process holds the lock now
  taken,      // another process holds it
  unchecked,  // nothing could be locked (no data folder, a file system without locks): run as before
};

// Takes the locks of `lock_path` and of its folder, creating the file
// (0600) and its folders (0700, as create_folders) and taking group and
// other permissions off the folder. Only a folder and a regular file of
// this user are locked, never through a symbolic link; `ours` when either
// is held now, `taken` when another process holds either, `unchecked` when
// neither could be locked.
InstanceClaim claim_instance_lock(const std::string& lock_path);

// The data folder's "instance.lock".
std::string instance_lock_path(const std::string& data_dir);

// For the shell, when this process becomes the primary instance: false,
// after saying so on stderr, when another instance already runs.
bool claim_single_instance();

}  // namespace sorvane::app::startup
