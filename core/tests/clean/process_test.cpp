/*
 * Checks run(), which starts a cleanup command in its own process group, captures its output and
 * ends the whole group at a time limit or on kill_active_command(). ACTIVE_GROUP is the state they
 * share: it holds the group while a command runs and must be 0 afterwards, so several tests end by
 * checking it. The rest covers the environment and folder a command gets, program lookup, refusal
 * of download shims and the one-line summary.
 */
#include "sorvane/clean/process.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/process/deadline.h"
#include "base/process/program.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::clean::process {
namespace {

using namespace std::chrono_literals;
using sorvane::process::Clock;
using testing::TempDir;

// The default limit is far longer than these short scripts need, so a timeout appears only in
// tests that ask for one.
RunSpec sh(std::string script, std::chrono::nanoseconds timeout = 30s) {
  RunSpec s;
  s.program = "/bin/sh";
  s.args = {"-c", std::move(script)};
  s.timeout = timeout;
  return s;
}

TEST(CleanupRun, OutcomesOfACommand) {
  const auto quiet = run(sh("exit 0"));
  ASSERT_TRUE(quiet.ok());
  EXPECT_TRUE(quiet->success);
  EXPECT_TRUE(quiet->exited);
  EXPECT_EQ(quiet->code, 0);
  EXPECT_EQ(quiet->stdout, "");
  EXPECT_EQ(quiet->stderr, "");
  EXPECT_EQ(quiet->summary(), "");

  // The summary comes from stderr, although stdout has text too.
  const auto failed = run(sh("echo progress; echo 'error: no space' >&2; exit 2"));
  ASSERT_TRUE(failed.ok());
  EXPECT_FALSE(failed->success);
  EXPECT_TRUE(failed->exited);
  EXPECT_EQ(failed->code, 2);
  EXPECT_EQ(failed->stdout, "progress\n");
  EXPECT_EQ(failed->summary(), "error: no space");

  // The shell signals itself. Death by signal leaves code at 0, so callers must look at success or
  // exited and not at the code alone.
  const auto killed = run(sh("echo before; kill -TERM $$"));
  ASSERT_TRUE(killed.ok());
  EXPECT_FALSE(killed->exited);
  EXPECT_EQ(killed->code, 0);
  EXPECT_FALSE(killed->success);
  EXPECT_FALSE(killed->timed_out);
  EXPECT_EQ(killed->stdout, "before\n");
  EXPECT_EQ(ACTIVE_GROUP.load(), 0);
}

TEST(CleanupRun, KillsTheWholeGroupAtTheLimit) {
  TempDir t;
  const auto start = Clock::now();
  // The background sleep is a grandchild that would outlive the shell if only the shell were
  // killed. Its pid goes to a file so the test can check that it is gone.
  const auto out = run(sh("sleep 60 & echo $! > '" + (t / "pid") + "'; echo partial; sleep 60", 300ms));
  // Well below the 60 seconds of the sleeps, so passing shows that run() did not wait for them to
  // end.
  EXPECT_LT(Clock::now() - start, 20s);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->timed_out);
  EXPECT_FALSE(out->exited);
  EXPECT_FALSE(out->success);
  EXPECT_EQ(out->code, 0);
  EXPECT_EQ(out->stdout, "partial\n");
  const pid_t grandchild = testing::pid_from(t / "pid");
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(testing::process_gone(grandchild));
  EXPECT_EQ(ACTIVE_GROUP.load(), 0);
}

TEST(CleanupRun, LimitsOfZeroAndOfNoPracticalEnd) {
  const auto zero = run(sh("exec sleep 60", 0s));
  ASSERT_TRUE(zero.ok());
  EXPECT_TRUE(zero->timed_out);

  // Adding this limit to the current time would overflow a signed count, which could look like a
  // deadline already past.
  const auto huge = run(sh("echo ok", std::chrono::nanoseconds::max()));
  ASSERT_TRUE(huge.ok());
  EXPECT_TRUE(huge->success);
  EXPECT_EQ(huge->stdout, "ok\n");
}

TEST(CleanupRun, InterruptKillsTheRecordedGroup) {
  EXPECT_EQ(ACTIVE_GROUP.load(), 0);
  kill_active_command();  // nothing runs: nothing happens

  TempDir t;
  std::optional<Result<ProcOutput, RunError>> out;
  // run() blocks until the command ends, so it needs its own thread while this one interrupts it.
  std::thread runner([&] {
    out.emplace(run(sh("sleep 60 & echo $! > '" + (t / "pid") + "'; wait")));
  });
  const pid_t grandchild = testing::pid_from(t / "pid");
  while (ACTIVE_GROUP.load() == 0) std::this_thread::sleep_for(1ms);
  // The grandchild inherits the group of the shell, so the recorded group covers it too.
  EXPECT_EQ(::getpgid(grandchild), ACTIVE_GROUP.load());
  kill_active_command();
  // out is written by the other thread and may be read only after the join.
  runner.join();
  ASSERT_TRUE(out && out->ok());
  EXPECT_FALSE((*out)->exited);
  EXPECT_FALSE((*out)->timed_out);
  EXPECT_TRUE(testing::process_gone(grandchild));
  EXPECT_EQ(ACTIVE_GROUP.load(), 0);
}

TEST(CleanupRun, EnvironmentFolderAndLookup) {
  TempDir t;
  const std::string env = testing::find_program("env");
  ASSERT_FALSE(env.empty());
  // This name exists only in the temporary bin folder, so finding it proves that the lookup uses
  // the PATH from spec.env.
  t.symlink(env, "bin/show-env");
  t.script("bin/where", "pwd -P");
  t.script("cwd-tool", "echo must not run");

  testing::ScopedEnv gone("SORVANE_TEST_GONE", "x");
  testing::ScopedEnv kept("SORVANE_TEST_KEPT", "y");
  RunSpec spec;
  spec.program = "show-env";
  // The PATH begins with a relative and an empty entry, which the lookup must skip. A is set twice
  // and the later value wins.
  spec.env = {{"PATH", "rel::" + (t / "bin")}, {"A", "1"}, {"A", "2"}};
  spec.env_remove = {"SORVANE_TEST_GONE"};
  spec.timeout = 30s;
  const auto out = run(spec);
  ASSERT_TRUE(out.ok());
  // The added newline lets the searches match whole lines, even the first.
  const std::string text = "\n" + out->stdout;
  EXPECT_NE(text.find("\nA=2\n"), std::string::npos);
  EXPECT_NE(text.find("\nSORVANE_TEST_KEPT=y\n"), std::string::npos);
  EXPECT_EQ(text.find("\nSORVANE_TEST_GONE="), std::string::npos);

  spec.program = "where";
  // With no cwd in the spec, the command runs in the root folder.
  EXPECT_EQ(run(spec)->stdout, "/\n");
  spec.cwd = t.path();
  EXPECT_EQ(run(spec)->stdout, t.path() + "\n");

  // Reachable only through the relative and empty entries from the current folder.
  testing::ScopedCwd cwd(t.path());
  for (const char* program : {"cwd-tool", "./cwd-tool", "missing"}) {
    spec.program = program;
    const auto none = run(spec);
    ASSERT_FALSE(none.ok()) << program;
    EXPECT_EQ(none.error().os.code, ENOENT);
  }
}

TEST(CleanupRun, RefusesADownloadShim) {
  TempDir t;
  const std::string marker = t / "ran";
  const std::string shim = t.write("pnpm", "#!/bin/sh\ntouch '" + marker + "'\nexec corepack pnpm \"$@\"\n");
  ::chmod(shim.c_str(), 0755);
  RunSpec spec;
  spec.program = shim;
  spec.timeout = 30s;
  const auto out = run(spec);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind, RunError::Kind::DownloadShim);
  // The script would have created the marker as its first step, so its absence shows that nothing
  // was started.
  EXPECT_FALSE(::access(marker.c_str(), F_OK) == 0);
}

std::string repeat(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// The limit is 300 characters, ellipsis included: 400 x become 299 and the ellipsis, while exactly
// 300 stay whole. The two-byte letter shows that characters are counted, not bytes.
TEST(ProcOutputSummary, TakesTheLastNonBlankLine) {
  struct Case {
    const char* name;
    std::string out, err, want;
  } cases[] = {
      {"stderr first", "out\n", "error: a\r\nerror: b\n\n", "error: b"},
      {"stdout fallback", "one\n  two  \n \n", " \n", "two"},
      {"nothing", "", "\n\n", ""},
      {"cut", "", repeat("x", 400) + "\n", repeat("x", 299) + "\u2026"},
      {"exactly 300", "", repeat("y", 300), repeat("y", 300)},
      {"characters, not bytes", "", repeat("\u00e9", 301), repeat("\u00e9", 299) + "\u2026"},
      {"invalid bytes", "", "bad \xFF\n", "bad \uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcOutput o;
    o.stdout = c.out;
    o.stderr = c.err;
    EXPECT_EQ(o.summary(), c.want);
  }
}

TEST(CleanupWhich, LooksOnlyAtAbsoluteEntries) {
  TempDir t;
  const std::string a = t.script("a/pnpm", "exit 0");
  const std::string b = t.script("b/pnpm", "exit 0");
  t.script("rel/pnpm", "exit 0");
  // From this folder the entry "rel" does lead to a pnpm, so returning b proves that relative
  // entries are skipped.
  testing::ScopedCwd cwd(t.path());
  EXPECT_EQ(sorvane::process::find_program("pnpm", (t / "none") + "::rel:" + (t / "b")), b);
  EXPECT_EQ(sorvane::process::find_program("pnpm", (t / "a") + ":" + (t / "b")), a);
  // An absolute program needs no PATH, while the relative "./rel/pnpm" is refused although the
  // file exists.
  EXPECT_EQ(sorvane::process::find_program(a, std::nullopt), a);
  EXPECT_EQ(sorvane::process::find_program("./rel/pnpm", t / "a"), std::nullopt);
  EXPECT_EQ(sorvane::process::find_program("pnpm", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace sorvane::clean::process
