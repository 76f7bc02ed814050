#include "base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "fixture.h"

namespace sorvane::fs {
namespace {

using testing::TempDir;

// A named pipe nobody writes to would block an open or a read forever; a
// folder or a device is no configuration file either.
TEST(ReadFile, ReadsRegularFilesOnlyAndNeverWaits) {
  TempDir t;
  t.write("conf", "registry=x\n");
  t.symlink(t / "conf", "link");
  t.mkdir("dir");
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);

  EXPECT_EQ(read_file(t / "conf"), "registry=x\n");
  EXPECT_EQ(read_text(t / "link"), "registry=x\n");
  EXPECT_EQ(read_head(t / "conf", 4), "regi");
  EXPECT_EQ(read_file(t / "link", O_NOFOLLOW), std::nullopt);

  for (const std::string& path : {t / "fifo", t / "dir", std::string("/dev/zero"), t / "missing"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(read_file(path), std::nullopt);
    EXPECT_EQ(read_text(path), std::nullopt);
    EXPECT_EQ(read_head(path, 16), std::nullopt);
  }
  errno = 0;
  EXPECT_EQ(open_regular(t / "fifo").get(), -1);
  EXPECT_EQ(errno, EINVAL);

  // The descriptor handed out reads like any other: O_NONBLOCK is gone.
  Fd fd = open_regular(t / "conf");
  ASSERT_GE(fd.get(), 0);
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(read_to_end(std::move(fd)), "registry=x\n");
}

}  // namespace
}  // namespace sorvane::fs
