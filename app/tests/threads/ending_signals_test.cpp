#include "threads/ending_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "child_run.h"
#include "fixture.h"

namespace sorvane::app::threads {
namespace {

using sorvane::testing::TempDir;

bool on_disk(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Leaves a mark the parent finds: the child went on past that point.
void leave_mark(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

// Each case in a child of its own: the handler is process-wide. The child
// names a file and folder for removal (as the tray names its picture),
// then meets the signal with or without an undo's hold.
TEST(EndingSignals, AnEndingSignalWaitsForTheHoldThenEndsAsItsDefaultAction) {
  enum class Hold { none, one, second_after_signal };
  struct Case {
    int sig;
    Hold hold;
  } cases[] = {{SIGTERM, Hold::none}, {SIGINT, Hold::none},  {SIGHUP, Hold::none},
               {SIGTERM, Hold::one},  {SIGINT, Hold::one},   {SIGHUP, Hold::one},
               {SIGTERM, Hold::second_after_signal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.sig << ", hold " << static_cast<int>(c.hold));
    TempDir dir;
    const std::string folder = dir.mkdir("tray");
    const std::string picture = folder + "/picture.png";
    leave_mark(picture);
    const std::string went_on = dir.path() + "/went-on", released = dir.path() + "/released";

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      install_ending_signal_hook();
      remove_on_ending(picture, folder);
      if (c.hold != Hold::none) hold_ending_signals();
      raise(c.sig);
      leave_mark(went_on);  // the undo goes on to its end
      if (c.hold == Hold::second_after_signal) hold_ending_signals();
      leave_mark(released);
      release_ending_signals();
      _exit(0);
    }
    const int status = sorvane::testing::wait_or_kill(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(on_disk(went_on), c.hold != Hold::none) << "the signal cut the held section, or did not end it";
    EXPECT_EQ(on_disk(released), c.hold == Hold::one) << "a hold taken after the signal came started anyway";
    EXPECT_FALSE(on_disk(picture));
    EXPECT_FALSE(on_disk(folder));
  }
}

// `nohup` ignores SIGHUP for the program: it stays ignored. A picture no
// longer named is left alone on the way out.
TEST(EndingSignals, AnIgnoredSignalStaysIgnoredAndAnUnnamedPictureStays) {
  TempDir dir;
  const std::string folder = dir.mkdir("tray");
  const std::string picture = folder + "/picture.png";
  leave_mark(picture);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    install_ending_signal_hook();
    remove_on_ending(picture, folder);
    raise(SIGHUP);
    remove_on_ending("", "");
    raise(SIGTERM);
    _exit(0);
  }
  const int status = sorvane::testing::wait_or_kill(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(on_disk(picture));
}

}  // namespace
}  // namespace sorvane::app::threads
