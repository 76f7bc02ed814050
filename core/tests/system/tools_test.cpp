/*
 * Runs small shell scripts through Tools and checks what comes back. The ToolRunner tests write
 * scripts into the bin folder of a temporary directory, and runner() builds a Tools that has this
 * folder as its PATH, so a script is found by its bare name. A call yields the trimmed output, or
 * nullopt when there is no answer to rely on. The DownloadShim test needs no runner and hands file
 * paths straight to is_downloading_shim.
 */
#include "sorvane/system/tools.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "base/process/deadline.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::system::tools {
namespace {

using namespace std::chrono_literals;
using process::Clock;
using testing::TempDir;

class ToolRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scripts embed this path because the PATH they run with holds just the temporary bin folder,
    // where no sleep exists.
    sleep_ = testing::find_program("sleep");
    ASSERT_FALSE(sleep_.empty());
  }
  Tools runner() const { return Tools(t_ / "bin", t_ / "home", 10s); }
  std::optional<std::string> run(const std::string& name, std::chrono::nanoseconds limit = 30s) const {
    return runner().output_with_timeout(name, {}, limit);
  }

  TempDir t_;
  std::string sleep_;
};

// Output counts only after exit status 0. "fails" and "killed" both print "answer" first, and it
// is dropped. "blank" trims down to an empty string, which is still an answer and differs from
// nullopt.
TEST_F(ToolRunner, AnswersOnlyForACleanExit) {
  t_.script("bin/blank", "printf '  \\n\\t'");
  t_.script("bin/fails", "echo answer; exit 1");
  t_.script("bin/killed", "echo answer; kill -TERM $$");
  // Octal 377 is the byte 0xFF, which is not valid UTF-8. It comes back as U+FFFD, the bytes EF BF
  // BD, while the outer space and newline are trimmed.
  t_.script("bin/bytes", "printf ' a\\377b\\n'");
  t_.script("bin/args", "printf '[%s]' \"$@\"");
  EXPECT_EQ(run("blank"), "");
  EXPECT_EQ(run("fails"), std::nullopt);
  EXPECT_EQ(run("killed"), std::nullopt);
  // The literal is split because a "b" right after \xBD would be read as one more hex digit.
  EXPECT_EQ(run("bytes"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(run("missing"), std::nullopt);
  // printf repeats its format for each argument, so the brackets show that "-x y" arrives as one
  // argument.
  EXPECT_EQ(runner().output_with_timeout("args", {"store", "path", "-x y"}, 30s),
            "[store][path][-x y]");
  EXPECT_EQ(Tools(std::nullopt, std::nullopt, 1s).output_with_timeout("blank", {}, 30s),
            std::nullopt);
}

TEST_F(ToolRunner, WhichTakesOnlyAbsoluteEntriesWithExecutableFiles) {
  t_.script("rel/tool", "exit 0");
  t_.mkdir("folder/tool");
  t_.write("noexec/tool", "#!/bin/sh\n");
  const std::string good = t_.script("good/tool", "exit 0");
  // With the working directory here, rel/tool could be found if relative entries were honoured, so
  // skipping them is really tested.
  testing::ScopedCwd cwd(t_.path());
  // The entries that must be passed over come first: two empty ones, a relative one, a folder
  // named tool and a file without the execute bit. The search has to go on after each until it
  // reaches good.
  const std::string path = "::rel:" + (t_ / "folder") + ":" + (t_ / "noexec") + ":" + (t_ / "good");
  EXPECT_EQ(Tools(path, std::nullopt, 1s).which("tool"), good);
  EXPECT_EQ(Tools(":rel:.", std::nullopt, 1s).which("tool"), std::nullopt);
  EXPECT_EQ(Tools(std::nullopt, std::nullopt, 1s).which("tool"), std::nullopt);
}

TEST_F(ToolRunner, ToolSeesTheRebuiltEnvironmentFromTheRoot) {
  const std::string env = testing::find_program("env");
  ASSERT_FALSE(env.empty());
  // env itself, not a shell script: a shell would add its own PWD.
  t_.symlink(env, "bin/printenv-tool");
  t_.script("bin/where", "pwd -P");
  // These values separate three treatments: PWD and OLDPWD are dropped, PATH, HOME and UV_OFFLINE
  // are replaced by the runner's own values, and USER_VALUE passes through.
  auto extra = std::make_shared<EnvMap>(EnvMap{{"PWD", "/tmp"},
                                               {"OLDPWD", "/tmp"},
                                               {"UV_OFFLINE", "0"},
                                               {"PATH", "/bogus"},
                                               {"HOME", "/bogus-home"},
                                               {"USER_VALUE", "kept"}});
  const Tools tools = runner().with_env(extra);
  const auto out = tools.output_with_timeout("printenv-tool", {}, 30s);
  ASSERT_TRUE(out.has_value());
  // The added newlines let the first and last lines match as whole lines too, so a longer value
  // cannot pass for the wanted one.
  const std::string text = "\n" + *out + "\n";
  for (const std::string& want :
       {"PATH=" + (t_ / "bin"), "HOME=" + (t_ / "home"), std::string("USER_VALUE=kept"),
        std::string("UV_OFFLINE=1"), std::string("GOTOOLCHAIN=local"),
        std::string("COREPACK_ENABLE_NETWORK=0"), std::string("DOCKER_CLI_HINTS=false"),
        std::string("npm_config_update_notifier=false"), std::string("PIP_NO_INPUT=1")})
    EXPECT_NE(text.find("\n" + want + "\n"), std::string::npos) << want;
  EXPECT_EQ(text.find("\nPWD="), std::string::npos);
  EXPECT_EQ(text.find("\nOLDPWD="), std::string::npos);
  EXPECT_EQ(tools.output_with_timeout("where", {}, 30s), "/");

  // Without a home of its own the runner passes the extra HOME through.
  EXPECT_NE(Tools(t_ / "bin", std::nullopt, 1s).with_env(extra)
                .output_with_timeout("printenv-tool", {}, 30s)->find("HOME=/bogus-home"),
            std::string::npos);
}

TEST_F(ToolRunner, KillsTheGroupOfAToolPastItsLimit) {
  // The shell leaves one sleep in the background and blocks on another. Killing the shell alone
  // would leave the recorded pid running, which the last check would notice.
  t_.script("bin/hangs", sleep_ + " 60 & echo $! > '" + (t_ / "pid") + "'; echo early; " +
                             sleep_ + " 60");
  const auto start = Clock::now();
  EXPECT_EQ(run("hangs", 300ms), std::nullopt);
  EXPECT_LT(Clock::now() - start, 20s);
  const pid_t grandchild = testing::pid_from(t_ / "pid");
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(testing::process_gone(grandchild));
}

TEST_F(ToolRunner, ProcessHoldingTheOutputAfterAnExitGivesNoAnswer) {
  // The shell exits at once, but the background sleep has inherited its output, so end of file
  // does not come before the limit. The printed answer is then withheld and the holder is killed.
  t_.script("bin/leaves", sleep_ + " 60 & echo $! > '" + (t_ / "pid") + "'; echo answer");
  const auto start = Clock::now();
  EXPECT_EQ(run("leaves", 200ms), std::nullopt);
  EXPECT_LT(Clock::now() - start, 20s);
  const pid_t holder = testing::pid_from(t_ / "pid");
  ASSERT_GT(holder, 0);
  EXPECT_TRUE(testing::process_gone(holder));
}

TEST_F(ToolRunner, LimitZeroAndHugeLimits) {
  t_.script("bin/quick", "echo ok");
  t_.script("bin/hangs", "exec " + sleep_ + " 60");
  // Zero means that the time is already up, not that there is no limit.
  EXPECT_EQ(run("hangs", 0s), std::nullopt);
  // Adding this limit to the current time would overflow a signed 64-bit count, yet the tool must
  // still get its time to answer.
  EXPECT_EQ(run("quick", std::chrono::nanoseconds::max()), "ok");
}

TEST_F(ToolRunner, RefusesDownloadShimsWithoutStartingThem) {
  // The marker tells a refusal from a failed run, since both give nullopt.
  const std::string marker = t_ / "ran";
  t_.script("opt/corepack/shims/pnpm", "touch '" + marker + "'; echo ran");
  t_.symlink(t_ / "opt/corepack/shims/pnpm", "bin/pnpm");
  EXPECT_EQ(run("pnpm"), std::nullopt);
  EXPECT_FALSE(::access(marker.c_str(), F_OK) == 0);
}

TEST(DownloadShim, RecognisesShimsByPlaceNameAndScript) {
  TempDir t;
  // The "too-late" case has 10 bytes of hashbang line, 4100 of padding and a newline before its
  // corepack line, which puts that line past the part that is examined.
  const std::string padding(4100, '#');
  struct Case {
    const char* name;
    std::string contents;
    bool shim;
  } cases[] = {
      {"exec-line", "#!/bin/sh\nexec corepack pnpm \"$@\"\n", true},
      {"indented-start", "#!/bin/sh\n  corepack yarn\n", true},
      {"path-mention", "#!/bin/sh\nnode /usr/lib/corepack/dist/pnpm.js\n", true},
      {"bin-mention", "#!/bin/sh\n/usr/bin/corepack pnpm\n", true},
      {"crlf", "#!/bin/sh\r\nexec corepack pnpm\r\n", true},
      {"commented", "#!/bin/sh\n# exec corepack pnpm\n", false},
      {"first-line-only", "#!/usr/bin/env corepack pnpm\necho hi\n", false},
      {"no-blank", "#!/bin/sh\ncorepackx\n", false},
      {"too-late", "#!/bin/sh\n" + padding + "\nexec corepack pnpm\n", false},
      {"no-hashbang", "exec corepack pnpm\nexec corepack pnpm\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_downloading_shim(t.write(c.name, c.contents)), c.shim);
  }
  const std::string plain = t.script("plain", "exit 0");
  EXPECT_FALSE(is_downloading_shim(plain));
  // The script bodies are harmless in this line and the next, so the path the link resolves to
  // decides.
  EXPECT_TRUE(is_downloading_shim(t.symlink(t.script("corepack/bin/yarn", "exit 0"), "yarn")));
  EXPECT_TRUE(is_downloading_shim(t.symlink(t.script("volta/volta-shim", "exit 0"), "node")));
  // This resolves to the plain script that was just found not to be a shim; the corepack folder in
  // the given spelling is enough.
  EXPECT_TRUE(is_downloading_shim(t / "corepack/../plain"));  // as written
  EXPECT_FALSE(is_downloading_shim(t / "missing"));
}

}  // namespace
}  // namespace sorvane::system::tools
