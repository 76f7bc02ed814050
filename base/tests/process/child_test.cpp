/*
 * Tests how child processes are started, fed, waited for, killed and reaped, along with deadlines,
 * program lookup, the environment and text trimming. The ChildStart tests run once with
 * parent_death_signal 0 and once with SIGTERM, which covers both ways of starting. Their shell
 * commands come from sh(), and run_to_end() spawns one, waits for its end and then for both
 * streams before it takes the output.
 */
#include "base/process/child.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "base/process/deadline.h"
#include "base/process/environment.h"
#include "base/process/program.h"
#include "base/process/text.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::process {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Both ways of starting a child keep the same promises: posix_spawn, and
// fork and exec for a child told of its parent's death.
class ChildStart : public ::testing::TestWithParam<int> {
 protected:
  Command sh(std::string script, std::vector<std::string> envp = {"PATH=/usr/bin:/bin"}) const {
    Command c;
    c.program = "/bin/sh";
    c.args = {"-c", std::move(script)};
    c.envp = std::move(envp);
    c.err = Output::Capture;
    c.parent_death_signal = GetParam();
    return c;
  }
};

INSTANTIATE_TEST_SUITE_P(Child, ChildStart, ::testing::Values(0, SIGTERM), [](const auto& info) {
  return std::string(info.param ? "ToldOfParentDeath" : "Spawned");
});

struct Finished {
  WaitResult wait;
  std::string out, err;
};

Finished run_to_end(const Command& c) {
  auto child = Child::spawn(c);
  EXPECT_TRUE(child.ok());
  if (!child) return {};
  Finished f{child->wait_until(deadline_after(30s)), {}, {}};
  // The process can end before its last output has been read, so each stream gets up to 10 more
  // seconds.
  child->wait_output(Stream::Out, Clock::now() + 10s);
  child->wait_output(Stream::Err, Clock::now() + 10s);
  f.out = child->take_output(Stream::Out);
  f.err = child->take_output(Stream::Err);
  return f;
}

TEST_P(ChildStart, ExitCodesSignalsAndCapturedStreams) {
  struct Case {
    const char* script;
    bool exited;
    int code;
    int signal;
    const char* out;
    const char* err;
  } cases[] = {
      {"exit 0", true, 0, 0, "", ""},
      {"echo out; echo err >&2; exit 3", true, 3, 0, "out\n", "err\n"},
      {"printf 'a\\377b'; kill -TERM $$", false, 0, SIGTERM, "a\377b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto f = run_to_end(sh(c.script));
    ASSERT_EQ(f.wait.end, WaitEnd::Ended);
    EXPECT_EQ(f.wait.status.exited, c.exited);
    EXPECT_EQ(f.wait.status.code, c.code);
    EXPECT_EQ(f.wait.status.signal, c.signal);
    EXPECT_EQ(f.out, c.out);
    EXPECT_EQ(f.err, c.err);
  }
}

TEST_P(ChildStart, FeedsInputAndSurvivesAChildThatIgnoresIt) {
  // Larger than any pipe buffer: the writer and reader must run while the
  // child does, or both sides would block.
  const std::string big(1 << 20, 'x');
  auto echo = sh("cat");
  echo.input = big;
  EXPECT_EQ(run_to_end(echo).out, big);

  // This child ends without reading, so the writer meets a closed pipe; that must neither fail the
  // run nor kill the test through SIGPIPE.
  auto ignore = sh("exit 0");
  ignore.input = big;
  const auto f = run_to_end(ignore);
  EXPECT_TRUE(f.wait.status.success());

  auto none = sh("cat; echo end");  // stdin is /dev/null without input
  EXPECT_EQ(run_to_end(none).out, "end\n");
}

TEST_P(ChildStart, GetsExactlyItsEnvironmentFolderAndDefaultSignals) {
  TempDir t;
  // The script ends itself with SIGINT, which works only if the signal has its default action
  // again in the child.
  auto c = sh("env; pwd; kill -INT $$", {"PATH=/usr/bin:/bin", "ONLY=this"});
  c.cwd = t.path();
  // A disposition ignored here must not be ignored in the child.
  struct sigaction ign {}, old {};
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ign, &old);
  const auto f = run_to_end(c);
  ::sigaction(SIGINT, &old, nullptr);

  // A shell may add variables of its own such as PWD, so the test looks for single lines instead
  // of comparing the whole output.
  EXPECT_NE(f.out.find("ONLY=this\n"), std::string::npos);
  EXPECT_EQ(f.out.find("HOME="), std::string::npos);
  EXPECT_NE(f.out.find(t.path() + "\n"), std::string::npos);
  EXPECT_FALSE(f.wait.status.exited);
  EXPECT_EQ(f.wait.status.signal, SIGINT);
}

TEST_P(ChildStart, KillsItsWholeGroupAtTheDeadline) {
  TempDir t;
  // A shell without job control leaves its background sleep in its own group, so one signal to the
  // group reaches both.
  auto c = sh("sleep 60 & echo $! > '" + (t / "pid") + "'; sleep 60");
  c.group = Group::Own;
  auto child = Child::spawn(c);
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(::getpgid(child->pid()), child->pid());
  const pid_t grandchild = testing::pid_from(t / "pid");
  ASSERT_GT(grandchild, 0);

  EXPECT_EQ(child->wait_until(deadline_after(100ms)).end, WaitEnd::Deadline);
  child->kill();
  child->wait_ended();
  // Saved first, because the checks after reap() still need the number. Until the reap, the ended
  // child keeps its pid as a zombie.
  const pid_t pid = child->pid();
  child->reap();
  EXPECT_TRUE(testing::process_gone(pid));
  EXPECT_TRUE(testing::process_gone(grandchild));
  // After the reap the group is never signalled again.
  child->kill();
}

TEST_P(ChildStart, AGrandchildHoldingThePipeCannotHoldUsUp) {
  TempDir t;
  pid_t grandchild = -1;
  const auto start = Clock::now();
  {
    // The background sleep inherits the write end of stdout, so the pipe reaches no end of file
    // even after the shell is gone. wait_output() must give up at its limit and leave the text
    // read so far to be taken.
    auto child = Child::spawn(sh("sleep 60 & echo $! > '" + (t / "pid") + "'; echo done"));
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(child->wait_until(deadline_after(30s)).end, WaitEnd::Ended);
    EXPECT_FALSE(child->wait_output(Stream::Out, Clock::now() + 200ms));
    EXPECT_EQ(child->take_output(Stream::Out), "done\n");
    grandchild = testing::pid_from(t / "pid");
  }
  // The block has destroyed the Child by now, so its destructor is timed too and cannot have
  // waited for the 60-second sleep.
  EXPECT_LT(Clock::now() - start, 20s);
  // The guard matters: kill() with -1 would signal every process this user may signal.
  if (grandchild > 0) ::kill(grandchild, SIGKILL);
}

TEST_P(ChildStart, ReportsAStartThatFails) {
  Command c;
  c.program = "/nonexistent/program";
  c.parent_death_signal = GetParam();
  auto child = Child::spawn(c);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error().code, ENOENT);

  TempDir t;
  // The shell itself starts in the other tests, so ENOENT here points to the missing folder.
  Command elsewhere = sh("exit 0");
  elsewhere.cwd = t / "missing";
  elsewhere.group = Group::Own;
  auto outside = Child::spawn(elsewhere);
  ASSERT_FALSE(outside.ok()) << "never started outside its folder";
  EXPECT_EQ(outside.error().code, ENOENT);
}

TEST(Child, HearsOfTheEndOfTheThreadThatStartedIt) {
  std::optional<Child> told, untold;
  // Linux ties the parent-death signal to the thread that created the child, not to the whole
  // process, so the end of this thread is enough.
  std::thread starter([&] {
    Command c;
    c.program = "/bin/sleep";
    c.args = {"60"};
    c.parent_death_signal = SIGTERM;
    auto a = Child::spawn(c);
    c.parent_death_signal = 0;
    auto b = Child::spawn(c);
    if (a) told.emplace(std::move(*a));
    if (b) untold.emplace(std::move(*b));
  });
  starter.join();
  ASSERT_TRUE(told && untold);

  // Left alone, the sleep would run 60 seconds, so an end within 30 comes from the signal.
  const WaitResult w = told->wait_until(deadline_after(30s));
  ASSERT_EQ(w.end, WaitEnd::Ended);
  EXPECT_FALSE(w.status.exited);
  EXPECT_EQ(w.status.signal, SIGTERM);
  EXPECT_EQ(untold->wait_until(Clock::now()).end, WaitEnd::Deadline) << "a child that did not ask runs on";
}

TEST(Child, RetriesAProgramFileStillOpenForWriting) {
  TempDir t;
  const std::string prog = t.script("tool", "echo ran");
  // Linux can refuse to execute a file that is held open for writing and then reports ETXTBSY.
  const int fd = ::open(prog.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Command c;
  c.program = prog;
  if (Child::spawn(c).ok()) {
    ::close(fd);
    GTEST_SKIP() << "this kernel starts files that are open for writing";
  }
  const auto start = Clock::now();
  EXPECT_EQ(spawn_retrying_busy(c, 5, 20ms).error().code, ETXTBSY);
  EXPECT_GE(Clock::now() - start, 80ms);  // four pauses, none after the fifth

  // With pauses of 20 ms the tries at about 0 and 20 ms find the file still open, and a later one
  // comes after the close at about 30 ms.
  std::thread closer([fd] {
    std::this_thread::sleep_for(30ms);
    ::close(fd);
  });
  auto child = spawn_retrying_busy(c, 5, 20ms);
  // Joined before the ASSERT, whose early return would destroy a thread object that is still
  // joinable and so end the process.
  closer.join();
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(child->wait_until(deadline_after(30s)).end, WaitEnd::Ended);
}

TEST(Deadline, ClampsLimitsInsteadOfOverflowing) {
  // Adding this limit to the present time could overflow; the clamped deadline must still lie more
  // than a year ahead.
  const auto far = deadline_after(std::chrono::nanoseconds::max());
  EXPECT_GT(far, Clock::now() + std::chrono::hours(24 * 365));
  const auto past = deadline_after(-5s);
  EXPECT_LE(past, Clock::now());
  // A plain cast of UINT64_MAX to a signed count would give -1 second and so a deadline in the
  // past.
  EXPECT_EQ(limit_from_secs(UINT64_MAX), kLongestLimit);
  EXPECT_EQ(limit_from_secs(7), 7s);
  EXPECT_GT(deadline_after(limit_from_secs(UINT64_MAX)), Clock::now());
}

TEST(ProgramLookup, TakesOnlyAbsoluteEntriesAndExecutableFiles) {
  TempDir t;
  t.mkdir("dir/tool");                       // a folder named like the program
  t.write("plain/tool", "#!/bin/sh\n");      // no execute bit
  const std::string good = t.script("good/tool", "exit 0");
  t.symlink(good, "link/tool");
  t.script("rel/tool", "exit 0");
  testing::ScopedCwd cwd(t.path());          // "rel" and "" would find tools here

  // An optional path can tell an unset list from an empty one. In the first case the empty,
  // relative, folder and non-executable entries are passed over until good/tool matches. The link
  // case expects the link's own path, not its target.
  struct Case {
    std::string name;
    std::optional<std::string> path;
    std::optional<std::string> want;
  } cases[] = {
      {"tool", ":rel:" + (t / "dir") + ":" + (t / "plain") + ":" + (t / "good"), good},
      {"tool", (t / "link"), t / "link/tool"},
      {"tool", ":rel:.", std::nullopt},
      {"tool", std::nullopt, std::nullopt},
      {good, std::nullopt, good},
      {"./rel/tool", "/usr/bin", std::nullopt},
      {"", "/usr/bin", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " on " + c.path.value_or("<none>"));
    EXPECT_EQ(find_program(c.name, c.path), c.want);
  }
}

TEST(Environment, LaterSettingsReplaceAndRemovalsStick) {
  Environment env;
  env.set("A", "1");
  env.set("B", "2");
  env.set("A", "3");
  env.remove("B");
  EXPECT_EQ(env.entries(), std::vector<std::string>{"A=3"});
  // The value holds an equals sign of its own, so the entry must be split at the first one only.
  testing::ScopedEnv marker("SORVANE_TEST_MARKER", "x=y");
  ASSERT_NE(Environment::inherited().get("SORVANE_TEST_MARKER"), nullptr);
  EXPECT_EQ(*Environment::inherited().get("SORVANE_TEST_MARKER"), "x=y");
}

TEST(TrimmedText, DecodesLossilyAndTrimsUnicodeSpace) {
  EXPECT_EQ(trimmed_text("  abc\n"), "abc");
  EXPECT_EQ(trimmed_text("\xC2\xA0 a b\xE2\x80\xA9"), "a b");
  EXPECT_EQ(trimmed_text("x\xFFy\n"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(trimmed_text(" \n\t"), "");
}

// Paths read from files are raw bytes: a byte that starts no valid sequence
// is kept as it is and never read past, whatever follows it.
TEST(TrimSpace, RawBytesAreNeverCutOrReadPast) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"\xC9", "\xC9"},
      {" \xC9\n", "\xC9"},
      {"/srv/caf\xE9", "/srv/caf\xE9"},            // a lead byte whose low bits are a tab
      {"/srv/caf\xE9\n", "/srv/caf\xE9"},
      {"\xE2\x80 x", "\xE2\x80 x"},                // a truncated sequence, then space
      {"x \xE2\x80", "x \xE2\x80"},
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},  // an overlong space is no space
      {"\x80\x80\x80\x80\x80 ", "\x80\x80\x80\x80\x80"},
      {"\xE2\x80\xA8" "a" "\xE2\x80\xA9", "a"},        // line and paragraph separators
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(trim_space(c.in), c.out) << ::testing::PrintToString(c.in);
  // C9 announces a two-byte sequence, but the tab after it is no continuation byte, so the tab
  // still splits the words.
  EXPECT_EQ(split_white_space("a\xE9 \xC9\tb"), (std::vector<std::string_view>{"a\xE9", "\xC9", "b"}));
}

}  // namespace
}  // namespace sorvane::process
