/*
 * Runs the git runner against a shell script named git on a PATH of its own, so exit codes,
 * signals, hangs and left-over processes can be called up at will. The fixture writes the script
 * and swaps the PATH, make() creates a runner, and the first word of a command picks the script's
 * branch. Branches that leave a process behind write its pid to a file the test reads. The 20 s
 * bounds are loose against a 60 s sleep, so they tell killed from waited out even on a slow
 * machine.
 */
#include "sorvane/git.h"

#include <pthread.h>
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <set>

#include "base/process/deadline.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::git {
namespace {

using namespace std::chrono_literals;
using process::Clock;
using testing::ScopedEnv;
using testing::TempDir;

// A fake git on an isolated PATH; the word after the runner's own arguments
// picks what it does.
class GitRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real programs are looked up before PATH is replaced below, and the script calls them by
    // full path, as the new PATH holds only the folder of the fake git.
    const std::string env = testing::find_program("env");
    sleep_ = testing::find_program("sleep");
    const std::string& sleep = sleep_;
    const std::string cat = testing::find_program("cat");
    ASSERT_FALSE(env.empty() || sleep.empty() || cat.empty());
    // The runner puts five arguments of its own in front, ending with -C and the folder, so $6 is
    // the first word the test passes and $7 the next, here a pid file. --version comes without
    // them, as $1.
    git_ = t_.script("bin/git", R"([ "$1" = --version ] && exit 7
case "$6" in
  args) printf '<%s>\n' "$@" ;;
  env) )" + env + R"( ;;
  code) echo partial; exit 4 ;;
  signal) echo partial; kill -TERM $$ ;;
  sleep) echo early; exec )" + sleep + R"( 60 ;;
  cat) )" + cat + R"( ;;
  detach) )" + sleep + R"( 60 & echo $! > "$7"; echo quick ;;
  hang) )" + sleep + R"( 60 & echo $! > "$7"; wait ;;
esac)");
    path_.emplace("PATH", t_ / "bin");
  }

  Git make(std::chrono::nanoseconds timeout = 30s, std::optional<std::size_t> threads = 1) {
    auto git = Git::create(timeout, threads);
    EXPECT_TRUE(git.ok()) << (git.ok() ? "" : git.error().message());
    return std::move(git.value());
  }

  TempDir t_;
  std::string git_, sleep_;
  std::optional<ScopedEnv> path_;
};

TEST_F(GitRunner, CreationNeedsAGitThatStartsFromAnAbsolutePathEntry) {
  // It exits 7 on --version, yet it started: that is enough.
  EXPECT_TRUE(Git::create(1s).ok());

  // A git in the current folder, reachable only through empty or relative
  // entries, is never run.
  testing::ScopedCwd cwd(t_.path());
  // The current folder is now the root of the temporary tree, so bin/git can be reached through
  // the entries that name bin, yet creation must fail.
  for (const char* path : {"", ":bin", "bin:.", "./bin"}) {
    SCOPED_TRACE(path);
    ScopedEnv p("PATH", path);
    auto git = Git::create(1s);
    ASSERT_FALSE(git.ok());
    EXPECT_EQ(git.error().code(), "git_unavailable");
  }
}

TEST_F(GitRunner, PoolHasNamedThreadsAndAtLeastOne) {
  EXPECT_EQ(make(1s, 0).pool().size(), 1u);
  Git git = make(1s, 3);
  ASSERT_EQ(git.pool().size(), 3u);
  // Three jobs that wait for each other must run on three different threads.
  std::latch all(3);
  std::mutex mu;
  std::set<std::string> names;
  std::vector<std::future<void>> jobs;
  for (int i = 0; i < 3; ++i)
    jobs.push_back(git.pool().submit([&] {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      {
        std::lock_guard lock(mu);
        names.insert(name);
      }
      // Outside the lock: waiting with it held would keep the other jobs from reaching the latch.
      all.arrive_and_wait();
    }));
  for (auto& j : jobs) j.get();
  EXPECT_EQ(names, (std::set<std::string>{"sorvane-git-0", "sorvane-git-1", "sorvane-git-2"}));
}

TEST_F(GitRunner, PassesHardeningArgumentsFirst) {
  const auto out = make().run_with_input("/some/repo", {"args", "x y", "-z"});
  EXPECT_TRUE(out.success);
  EXPECT_EQ(out.stdout,
            "<--no-optional-locks>\n<-c>\n<core.fsmonitor=false>\n<-C>\n</some/repo>\n"
            "<args>\n<x y>\n<-z>\n");
}

TEST_F(GitRunner, ChildEnvironmentIsHardened) {
  ScopedEnv dir("GIT_DIR", "/elsewhere/.git");
  ScopedEnv tree("GIT_WORK_TREE", "/elsewhere");
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", "/");
  ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");
  ScopedEnv keep("SORVANE_TEST_KEEP", "kept");
  Git git = make();
  // These win over the inherited environment, so the prompt is 2 and not 1, and of two values for
  // one name the last stands.
  git.env = {{"GIT_TERMINAL_PROMPT", "2"}, {"EXTRA", "a"}, {"EXTRA", "b"}};
  const std::string env = git.run_with_input("/r", {"env"}).stdout;
  for (const char* want : {"GIT_OPTIONAL_LOCKS=0\n", "GIT_TERMINAL_PROMPT=2\n", "EXTRA=b\n",
                           "SORVANE_TEST_KEEP=kept\n"})
    EXPECT_NE(env.find(want), std::string::npos) << want;
  for (const char* gone : {"GIT_DIR=", "GIT_WORK_TREE=", "GIT_CEILING_DIRECTORIES=", "EXTRA=a"})
    EXPECT_EQ(env.find(gone), std::string::npos) << gone;
}

TEST_F(GitRunner, OutcomesOfOneCommand) {
  Git git = make();
  const auto code = git.run_with_input("/r", {"code"});
  EXPECT_EQ(code.stdout, "partial\n");
  EXPECT_EQ(code.code, 4);
  EXPECT_FALSE(code.success);
  EXPECT_FALSE(code.timed_out);

  const auto sig = git.run_with_input("/r", {"signal"});
  EXPECT_EQ(sig.stdout, "partial\n");
  // Death by signal leaves no exit code; timed_out staying false is what tells it from a command
  // killed at its limit.
  EXPECT_EQ(sig.code, std::nullopt);
  EXPECT_FALSE(sig.success);
  EXPECT_FALSE(sig.timed_out);

  // Larger than a pipe's usual buffer, so the runner has to feed input and drain output side by
  // side; finishing one before the other would block both processes.
  const std::string big(300000, 'i');
  EXPECT_EQ(git.run_with_input("/r", {"cat"}, big).stdout, big);
  // A git that exits without reading its input.
  EXPECT_TRUE(git.run_with_input("/r", {"args"}, big).success);
}

TEST_F(GitRunner, KillsACommandPastItsLimitAndDropsItsOutput) {
  Git git = make(300ms);
  const auto start = Clock::now();
  const auto out = git.run_with_input("/r", {"sleep"});
  EXPECT_LT(Clock::now() - start, 20s);
  EXPECT_TRUE(out.timed_out);
  EXPECT_FALSE(out.success);
  EXPECT_EQ(out.code, std::nullopt);
  EXPECT_EQ(out.stdout, "");
}

TEST_F(GitRunner, AProcessHoldingThePipeDoesNotHoldTheCommand) {
  Git git = make();
  const auto start = Clock::now();
  // The background sleep inherits the output pipe, so end of file does not come when the script
  // exits; waiting for it would take 60 s.
  const auto out = git.run_with_input("/r", {"detach", t_ / "pid"});
  EXPECT_LT(Clock::now() - start, 20s);
  EXPECT_TRUE(out.success);
  EXPECT_EQ(out.text(), "quick");
  // Left behind in git's group, it is ended once the output wait is over.
  const pid_t holder = testing::pid_from(t_ / "pid");
  ASSERT_GT(holder, 0);
  EXPECT_TRUE(testing::process_gone(holder));
}

TEST_F(GitRunner, ATimeOutKillsTheWholeGroupAndSkipsThatFolderFromThenOn) {
  Git git = make(300ms, 2);
  const auto first = git.run_with_input("/hung", {"hang", t_ / "pid"});
  EXPECT_TRUE(first.timed_out);
  const pid_t started = testing::pid_from(t_ / "pid");
  ASSERT_GT(started, 0);
  EXPECT_TRUE(testing::process_gone(started));

  // The same folder again, spelt differently: not started, timed out at once.
  ASSERT_EQ(::unlink((t_ / "pid").c_str()), 0);
  const auto start = Clock::now();
  const auto again = git.run_with_input("/hung/", {"hang", t_ / "pid"});
  EXPECT_TRUE(again.timed_out);
  EXPECT_FALSE(again.success);
  // Below the 300 ms limit, so a second start that ran into it would be too slow; the absent pid
  // file says the same.
  EXPECT_LT(Clock::now() - start, 250ms);
  EXPECT_NE(::access((t_ / "pid").c_str(), F_OK), 0);
  // Other folders are asked as before.
  EXPECT_TRUE(git.run_with_input("/other", {"args"}).success);

  EXPECT_EQ(git.timed_out_dirs(), std::vector<std::string>{"/hung"});
  // The skipped call counts too: the hang, its repeat and args make 3.
  EXPECT_EQ(git.calls(), 3u);
}

TEST_F(GitRunner, AGitThatDoesNotAnswerItsVersionIsUnavailable) {
  t_.script("slow/git", "[ \"$1\" = --version ] && exec " + sleep_ + " 60");
  ScopedEnv path("PATH", t_ / "slow");
  const auto start = Clock::now();
  auto git = Git::create(300ms);
  EXPECT_LT(Clock::now() - start, 20s);
  ASSERT_FALSE(git.ok());
  EXPECT_EQ(git.error().code(), "git_unavailable");
  EXPECT_THAT(git.error().message(), ::testing::HasSubstr("did not finish within the time limit"));
}

TEST_F(GitRunner, CountsEveryCallEvenUnstartable) {
  Git git = make();
  git.run_with_input("/r", {"args"});
  // Removed after creation, so the runner holds a git it can no longer start; the call fails
  // without a code but is still counted.
  ASSERT_EQ(::unlink(git_.c_str()), 0);
  const auto out = git.run_with_input("/r", {"args"});
  EXPECT_FALSE(out.success);
  EXPECT_EQ(out.code, std::nullopt);
  EXPECT_FALSE(out.timed_out);
  EXPECT_EQ(git.calls(), 2u);
}

TEST(GitOutput, TextIsTrimmedLossyUtf8) {
  GitOutput out;
  out.stdout = "  abc\n";
  EXPECT_EQ(out.text(), "abc");
  out.stdout = "a\xFF";
  EXPECT_EQ(out.text(), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace sorvane::git
