#include "startup/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "base/fd.h"
#include "fixture.h"
#include "child_run.h"
#include "process_watch.h"

namespace sorvane::app::startup {
namespace {

using sorvane::testing::TempDir;

// The lock is the kernel's: held by a live process only, gone with it
// however it ends. Another process is played by a child that claims the
// lock, reports over a pipe and waits to be killed.
TEST(InstanceLock, OneHolderWhileItLivesThenTheNext) {
  TempDir dir;
  const std::string lock = instance_lock_path(dir.path() + "/data/dev.sorvane.app");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(ready[0]);
    const char claimed = claim_instance_lock(lock) == InstanceClaim::ours ? 'y' : 'n';
    (void)!write(ready[1], &claimed, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char claimed = 0;
  ASSERT_EQ(read(ready[0], &claimed, 1), 1);
  close(ready[0]);
  EXPECT_EQ(claimed, 'y') << "the first claim makes the data folder and takes the lock";

  EXPECT_EQ(claim_instance_lock(lock), InstanceClaim::taken);
  ::testing::internal::CaptureStderr();
  {
    sorvane::testing::ScopedEnv data("XDG_DATA_HOME", dir.path() + "/data");
    EXPECT_FALSE(claim_single_instance());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "sorvane: sorvane-app is already running, and this launch could not reach it over the session bus to "
            "bring it to the front; leaving it running\n");

  ASSERT_EQ(kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_EQ(claim_instance_lock(lock), InstanceClaim::ours) << "a killed holder leaves the lock behind it";
  EXPECT_EQ(claim_instance_lock(lock), InstanceClaim::taken) << "now this process holds it";
}

TEST(InstanceLock, WithNoFolderToLockTheStartIsAsItWas) {
  TempDir dir;
  dir.write("file", "x");
  EXPECT_EQ(claim_instance_lock(dir.path() + "/file/instance.lock"), InstanceClaim::unchecked);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Anyone who can open the lock file can hold its lock and keep the app from
// starting: what the app makes is its user's alone (whatever the umask).
TEST(InstanceLock, OnlyThisUsersPrivateFileIsObeyed) {
  TempDir dir;
  const std::string data = dir.path() + "/share/dev.sorvane.app";
  const mode_t old_mask = ::umask(0);
  const InstanceClaim first = claim_instance_lock(instance_lock_path(data));
  ::umask(old_mask);
  EXPECT_EQ(first, InstanceClaim::ours);
  EXPECT_EQ(mode_of(dir.path() + "/share"), 0700u);
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(instance_lock_path(data)), 0600u);

  // One an earlier version made readable to all is closed to them.
  dir.mkdir("older");
  const std::string older = dir.write("older/instance.lock", "");
  ASSERT_EQ(chmod(older.c_str(), 0644), 0);
  EXPECT_EQ(claim_instance_lock(older), InstanceClaim::ours);
  EXPECT_EQ(mode_of(older), 0600u);
}

// Two instances never share a data folder, whatever stands at the lock
// file's name: a file of another user (left by a run as root, held by that
// user or by nobody), a FIFO, a symbolic link. The data folder's own lock
// decides, and it is the folder's user's alone. The second instance is
// played by a child process.
TEST(InstanceLock, WhateverStandsAtTheFilesNameOneInstanceRuns) {
  struct Case {
    const char* what;
    bool needs_root;
    // Puts it at `lock`; what it returns is held until the case ends.
    std::function<sorvane::Fd(const TempDir& dir, const std::string& lock)> plant;
  };
  const auto foreign = [](const std::string& lock) {
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || fchown(fd, 65534, 65534) != 0) ADD_FAILURE() << "cannot make " << lock;
    return sorvane::Fd(fd);
  };
  const Case cases[] = {
      {"another user's file, held", true,
       [&](const TempDir&, const std::string& lock) {
         sorvane::Fd held = foreign(lock);
         if (flock(held.get(), LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot hold " << lock;
         return held;
       }},
      {"another user's stale file", true, [&](const TempDir&, const std::string& lock) { (void)foreign(lock); return sorvane::Fd(); }},
      {"a FIFO", false,
       [](const TempDir&, const std::string& lock) {
         if (mkfifo(lock.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make " << lock;
         return sorvane::Fd();
       }},
      {"a symbolic link", false,
       [](const TempDir& dir, const std::string& lock) {
         if (symlink((dir.path() + "/elsewhere").c_str(), lock.c_str()) != 0) ADD_FAILURE() << "cannot make " << lock;
         return sorvane::Fd();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) {
      std::printf("skipped (only root can give a file to another user): %s\n", c.what);
      continue;
    }
    TempDir dir;
    const std::string data = dir.mkdir("share/dev.sorvane.app");
    ASSERT_EQ(chmod(data.c_str(), 0755), 0);  // as earlier versions left it
    const std::string lock = instance_lock_path(data);
    const sorvane::Fd planted = c.plant(dir, lock);
    struct stat before {};
    ASSERT_EQ(lstat(lock.c_str(), &before), 0);

    EXPECT_EQ(claim_instance_lock(lock), InstanceClaim::ours);
    const auto second = sorvane::testing::run_in_child(
        [&](const sorvane::testing::Say&) { return claim_instance_lock(lock) == InstanceClaim::taken ? 0 : 1; });
    EXPECT_EQ(second.status, 0) << "a second instance started beside the first";
    EXPECT_EQ(mode_of(data), 0700u) << "the folder is closed to others before its lock is taken";
    struct stat after {};
    ASSERT_EQ(lstat(lock.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "what stood there is left as it was";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
}

}  // namespace
}  // namespace sorvane::app::startup
