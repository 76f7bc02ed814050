#include "startup/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/fd.h"
#include "fixture.h"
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

TEST(InstanceLock, WhatCannotBeLockedLeavesTheStartAsItWas) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.lock").c_str(), 0600), 0);  // never waited on
  EXPECT_EQ(claim_instance_lock(dir.path() + "/fifo.lock"), InstanceClaim::unchecked);
  dir.write("file", "x");
  EXPECT_EQ(claim_instance_lock(dir.path() + "/file/instance.lock"), InstanceClaim::unchecked);
  dir.symlink(dir.path() + "/elsewhere", "link.lock");
  EXPECT_EQ(claim_instance_lock(dir.path() + "/link.lock"), InstanceClaim::unchecked);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Anyone who can open the lock file can hold its lock and keep the app from
// starting: what the app makes is its user's alone (whatever the umask),
// and a lock file of another user is not obeyed. Another user's hold is
// played by a read-only descriptor of ours with the lock on it.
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

  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  dir.mkdir("foreign");
  const std::string foreign = dir.write("foreign/instance.lock", "");
  ASSERT_EQ(chmod(foreign.c_str(), 0644), 0);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);  // nobody
  sorvane::Fd held(open(foreign.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held.ok());
  ASSERT_EQ(flock(held.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(claim_instance_lock(foreign), InstanceClaim::unchecked) << "another user's hold says nothing about ours";
  EXPECT_EQ(mode_of(foreign), 0644u) << "another user's file is left as it is";
}

}  // namespace
}  // namespace sorvane::app::startup
