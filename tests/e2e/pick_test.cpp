// `sorvane clean -i` in a pseudo-terminal: keys move and tick, Enter leads
// to the prompt, "a" and "q" behave, and the terminal is left as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "fixture.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The program on the slave side of a new pseudo-terminal (stdin, stdout and
// stderr), with everything it writes collected from the master side.
class PtyRun {
 public:
  // The argument and environment pointers refer to strings in argv_store and env, so both vectors
  // are filled before the pointers are taken and stay alive until execve. Both pointer lists end
  // in null, as execve requires.
  PtyRun(const std::vector<std::string>& args, std::vector<std::string> env) {
    std::vector<std::string> argv_store = {program_path()};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A fixed size of 100 by 30 keeps the layout independent of the terminal the tests run in.
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    // The child. SIGINT goes back to its default because an ignored signal would stay ignored
    // across execve; status 127 means the program could not be started.
    if (pid_ == 0) {
      ::signal(SIGINT, SIG_DFL);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // The slave's settings as the program found them, to compare with later.
    if (pid_ > 0) {
      // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal. Holding
      // the slave open also lets its settings be read after the program has ended.
      slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (slave_ >= 0) ::tcgetattr(slave_, &before_);
    }
  }
  // A test that stops early at a failed ASSERT leaves the program running, so it is killed and
  // reaped here.
  ~PtyRun() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  // The constructor cannot report failure itself, so tests ask this before anything else.
  bool started() const { return pid_ > 0 && slave_ >= 0; }

  // Reads until `text` appears after the last match; false after the bound.
  bool expect(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
      // What has been read already is searched first, since one read may bring several awaited
      // texts at once.
      if (auto at = seen_.find(text, mark_); at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, and the deadline check above ends the
      // loop.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return seen_.find(text, mark_) != std::string::npos;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // A failed ASSERT leaves this function but not the calling test, which carries on to its next
  // line.
  void send(std::string_view keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Exit status after reading everything left; -1 when it did not end.
  int wait() {
    expect("\x01never\x01", std::chrono::seconds(0));
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Reading goes on while waiting, because a program writing to a full terminal buffer would
    // block and never exit. The 20 ms poll keeps the loop from spinning.
    while (std::chrono::steady_clock::now() < end) {
      char buf[4096];
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) seen_.append(buf, static_cast<std::size_t>(n));
      }
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Once reaped, the process number may be reused, so the destructor must not signal it.
        reaped_ = true;
        // What the program wrote just before it ended may still wait in the
        // terminal: the test holds the other side open, so no end of file
        // tells when it is all read.
        for (pollfd q{master_, POLLIN, 0}; ::poll(&q, 1, 0) > 0 && (q.revents & POLLIN);) {
          const ssize_t n = ::read(master_, buf, sizeof buf);
          if (n <= 0) break;
          seen_.append(buf, static_cast<std::size_t>(n));
        }
        // A death by signal is reported as a shell does: SIGKILL, which is 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  // The terminal's settings now, compared with those before the run.
  bool terminal_restored() const {
    termios now{};
    if (::tcgetattr(slave_, &now) != 0) return false;
    const tcflag_t flags = ISIG | ICANON | ECHO | IEXTEN;
    // Comparing with the earlier state is not enough: line mode must also be on now.
    return (now.c_lflag & flags) == (before_.c_lflag & flags) && (now.c_lflag & ICANON) != 0;
  }

  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  bool reaped_ = false;
  termios before_{};
  std::string seen_;
  // Offset in seen_ just past the last match, where the next search begins.
  std::size_t mark_ = 0;
};

class Pick : public ::testing::Test {
 protected:
  // tmp_ is declared before home_ and bin_, which are initialized from it. The fake npm appends
  // its arguments to npm.calls and deletes the cache file, so a call leaves a trace and has an
  // effect.
  Pick() : home_(tmp_.mkdir("home")), bin_(tmp_.mkdir("bin")) {
    tmp_.write_sized("home/.npm/_cacache/blob", 400'000);
    tmp_.script("bin/npm", "echo \"$@\" >> '" + tmp_.path() + "/npm.calls'\nrm -rf '" + home_ + "/.npm/_cacache/blob'\n");
    tmp_.write_sized("home/.cargo/registry/x/f", 100'000);
  }

  // bin_ comes first in PATH, so the fake npm is found before a real one, while the system folders
  // still supply rm. NO_COLOR keeps colour codes from splitting the awaited texts.
  std::vector<std::string> env() const {
    std::vector<std::string> e = isolated_env(home_);
    for (auto& v : e)
      if (v.rfind("PATH=", 0) == 0) v = "PATH=" + bin_ + ":/usr/bin:/bin";
    e.push_back("TERM=xterm");
    e.push_back("NO_COLOR=1");
    return e;
  }

  bool npm_ran() const { return exists(tmp_ / "npm.calls"); }
  bool cargo_kept() const { return exists(home_ + "/.cargo/registry/x/f"); }

  TempDir tmp_;
  std::string home_, bin_;
};

TEST_F(Pick, MoveUntickEnterAndConfirm) {
  PtyRun run({"clean", "-i", "--caches"}, env());
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.expect("Choose what to clean")) << run.seen();
  ASSERT_TRUE(run.expect("Selected 2 of 2")) << run.seen();
  run.send("j");
  // The figure fits whole 4,096-byte blocks: 100,000 bytes take 25, two more for the folders
  // registry and x make 110,592 bytes, rounded to 111 KB.
  ASSERT_TRUE(run.expect("❯ [x] cheap   111 KB  ~/.cargo/registry")) << run.seen();
  run.send(" ");
  ASSERT_TRUE(run.expect("Selected 1 of 2")) << run.seen();
  run.send("\x1b");  // Esc changes nothing
  // The same count has to be printed again after Esc, since the mark is already past the first
  // one.
  ASSERT_TRUE(run.expect("Selected 1 of 2")) << run.seen();
  run.send("\r");
  ASSERT_TRUE(run.expect("Will reclaim 406 KB (1 item)")) << run.seen();
  ASSERT_TRUE(run.expect("Proceed? [y/N] ")) << run.seen();
  EXPECT_TRUE(run.terminal_restored()) << "the prompt reads a line in the terminal's own mode";
  run.send("y\r");
  // In line mode the terminal turns the typed return into a newline and echoes it as "\r\n".
  ASSERT_TRUE(run.expect("y\r\n")) << "the answer is echoed again";
  EXPECT_EQ(run.wait(), 0) << run.seen();
  EXPECT_THAT(run.seen(), HasSubstr("ran      npm cache clean --force"));
  // These two sequences hide and show the cursor; both must appear, so it does not stay hidden.
  EXPECT_THAT(run.seen(), HasSubstr("\x1b[?25l"));
  EXPECT_THAT(run.seen(), HasSubstr("\x1b[?25h"));
  EXPECT_TRUE(npm_ran());
  EXPECT_TRUE(cargo_kept());
  EXPECT_TRUE(run.terminal_restored());
}

TEST_F(Pick, AllTwiceSelectsNothing) {
  // --yes does not skip the checklist.
  PtyRun run({"clean", "-i", "--caches", "--yes"}, env());
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.expect("Selected 2 of 2")) << run.seen();
  run.send("a");
  ASSERT_TRUE(run.expect("Selected 0 of 2 · 0 B")) << run.seen();
  // The key toggles in either case: with everything ticked it clears all, with nothing ticked it
  // selects all.
  run.send("A");
  ASSERT_TRUE(run.expect("Selected 2 of 2")) << run.seen();
  // Both keys go out in one write, so the program must handle them one after the other.
  run.send("a\r");
  ASSERT_TRUE(run.expect("Nothing selected. Nothing was changed.")) << run.seen();
  EXPECT_EQ(run.wait(), 0);
  EXPECT_FALSE(npm_ran());
  EXPECT_TRUE(cargo_kept());
  EXPECT_TRUE(run.terminal_restored());
}

TEST_F(Pick, QuitCancelsAndTheAnswerNoChangesNothing) {
  {
    PtyRun run({"clean", "-i", "--caches"}, env());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.expect("Selected 2 of 2")) << run.seen();
    run.send("q");
    ASSERT_TRUE(run.expect("Nothing was changed.")) << run.seen();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_THAT(run.seen(), Not(HasSubstr("Proceed?")));
    EXPECT_TRUE(run.terminal_restored());
  }
  {
    PtyRun run({"clean", "-i", "--caches", "--json"}, env());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.expect("Selected 2 of 2")) << run.seen();
    run.send("\r");
    ASSERT_TRUE(run.expect("Proceed? [y/N] ")) << run.seen();
    // "ye" is not taken as a yes, and any answer not accepted leaves everything in place.
    run.send("ye\r");
    ASSERT_TRUE(run.expect("Nothing was changed.")) << run.seen();
    EXPECT_EQ(run.wait(), 0);
  }
  EXPECT_FALSE(npm_ran());
  EXPECT_TRUE(cargo_kept());
}

TEST_F(Pick, PromptWithoutChecklistOnATerminal) {
  PtyRun run({"clean", "--caches"}, env());
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.expect("Will reclaim")) << run.seen();
  ASSERT_TRUE(run.expect("Proceed? [y/N] ")) << run.seen();
  // Surrounding spaces and capitals are accepted in the answer.
  run.send(" YES \r");
  EXPECT_EQ(run.wait(), 0) << run.seen();
  EXPECT_TRUE(npm_ran());
  // Without a checklist nothing was unticked, so the cargo files go as well.
  EXPECT_FALSE(cargo_kept());
  EXPECT_THAT(run.seen(), HasSubstr("Reclaimed"));
}

}  // namespace
}  // namespace sorvane::testing
