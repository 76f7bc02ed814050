/*
 * Tests running the program as a child and making sense of what it says. run_cli is tried on
 * FakeSorvane, whose record shows what the child received. Stderr is split into progress events
 * and plain lines, which CliProgressReader is also tested for alone, and cli_error_message picks
 * the text of a failure from the output and those lines. The pid of the running child is visible
 * across threads, so cancel_cli can be called while another thread waits in run_cli. The last
 * tests cover skip_args and the busy slot.
 */
#include "cli/runner.h"

#include <gtest/gtest.h>

#include <thread>

#include "cli/busy.h"
#include "cli/login_path.h"
#include "fake_shell.h"
#include "fake_sorvane.h"
#include "state/settings.h"

namespace sorvane::app::cli {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;

class RunnerTest : public ::testing::Test {
 protected:
  TempDir dir;
  testing::IsolatedDesktopEnv env{dir.mkdir("home")};
  testing::FakeSorvane fake{dir};
};

TEST_F(RunnerTest, ChildGetsArgumentsEnvironmentFolderAndEmptyStdin) {
  // Set in the parent to prove that the child does not simply inherit them: the two Git variables
  // must be gone and NO_COLOR must be 1.
  sorvane::testing::ScopedEnv git_dir("GIT_DIR", "/g"), work_tree("GIT_WORK_TREE", "/w"), color("NO_COLOR", "0");
  fake.answer("doc");
  auto run = run_cli(fake.path(), {"scan", "a b", "-x", ""}, nullptr);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_text, "doc");
  EXPECT_TRUE(run->success);
  // One argument a line: "a b" stays whole, and the empty last argument leaves an empty line.
  EXPECT_EQ(fake.recorded("argv"), "scan\na b\n-x\n\n");
  EXPECT_EQ(fake.recorded("cwd"), "/\n");
  EXPECT_EQ(fake.recorded("stdin"), "");
  // The added newline lets the first variable match as well, and searching from "\n" keeps PATH=
  // from matching inside a longer name.
  const std::string e = "\n" + fake.recorded("env");
  EXPECT_NE(e.find("\nPATH=" + login_shell_path() + "\n"), std::string::npos);
  EXPECT_NE(e.find("\nNO_COLOR=1\n"), std::string::npos);
  EXPECT_NE(e.find("\nSORVANE_ACTOR=app\n"), std::string::npos);
  EXPECT_EQ(e.find("\nGIT_DIR="), std::string::npos);
  EXPECT_EQ(e.find("\nGIT_WORK_TREE="), std::string::npos);
  EXPECT_NE(e.find("\nHOME="), std::string::npos);  // the rest is inherited
  EXPECT_EQ(running_cli_pid(), 0);
  EXPECT_FALSE(cancel_cli());
}

TEST_F(RunnerTest, StderrBecomesLinesAndProgressEventsWhileItRuns) {
  // Each line takes a different way. A progress warning becomes an event and a line, unless its
  // message is no string, as with 7; other progress is an event only. JSON that is not progress
  // stays text, repeated "warning: " prefixes all go, and blank lines vanish.
  const std::string err =
      "warning: disk slow\n"
      R"({"type":"progress","event":"warning","message":"w1","elapsed_ms":1})" "\n"
      R"({"type":"progress","event":"advance","done":1})" "\r\n"
      "   \n"
      R"({"type":"other"})" "\n"
      "warning: warning: twice\n"
      "[1,2]\n"
      R"({"type":"progress","event":"warning","message":7})" "\n"
      "last without newline";
  fake.answer("", err, 3);
  FakeShell shell;
  auto run = run_cli(fake.path(), {}, [&](const json& p) { emit_progress(shell, p); });
  // Exit status 3 is still a completed run: only `success` turns false. An error result is for a
  // program that could not start.
  ASSERT_TRUE(run.ok());
  EXPECT_FALSE(run->success);
  EXPECT_EQ(run->lines, (std::vector<std::string>{"disk slow", "w1", R"({"type":"other"})", "twice", "[1,2]",
                                                  "last without newline"}));
  std::vector<std::string> payloads;
  for (const auto& e : shell.events()) {
    EXPECT_EQ(e.event, "sorv://progress");
    payloads.push_back(e.payload_json);
  }
  // The keys are in alphabetical order because nlohmann::json sorts them, whatever order the
  // program wrote.
  EXPECT_EQ(payloads, (std::vector<std::string>{R"({"elapsed_ms":1,"event":"warning","message":"w1","type":"progress"})",
                                                R"({"done":1,"event":"advance","type":"progress"})",
                                                R"({"event":"warning","message":7,"type":"progress"})"}));
}

TEST(CliProgressReader, StopsAtTheFirstLineThatIsNotUtf8AndTakesSplitChunks) {
  int calls = 0;
  CliProgressReader reader([&](const json&) { ++calls; });
  // The chunks break inside a JSON string and inside "warning", so text has to be held back until
  // its newline arrives. The line with the byte 0xff ends the reading, and "after" is lost with
  // it.
  reader.feed(R"({"type":"prog)");
  reader.feed("ress\",\"event\":\"x\"}\nwarn");
  reader.feed("ing: a\nbad \xff line\nafter\n");
  EXPECT_EQ(reader.finish(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(calls, 1);
}

// A null hint adds nothing, not even the full stop. A message that is no string counts as no error
// document, so the last stderr line is used.
TEST(CliErrorMessage, DocumentThenLastLineThenFallback) {
  auto run = [](std::string out, std::vector<std::string> lines) { return CliRun{std::move(out), std::move(lines), false}; };
  EXPECT_EQ(cli_error_message(run(R"({"error":{"code":"x","message":"No roots","hint":"Pass one"}})", {"l"})),
            "No roots. Pass one");
  EXPECT_EQ(cli_error_message(run(R"({"error":{"code":"x","message":"No roots","hint":null}})", {"l"})), "No roots");
  EXPECT_EQ(cli_error_message(run(R"({"report":1})", {"one", "two"})), "two");
  EXPECT_EQ(cli_error_message(run(R"({"error":{"message":5}})", {"one"})), "one");
  EXPECT_EQ(cli_error_message(run("", {})), "sorvane stopped without a result");
}

TEST_F(RunnerTest, ProgramThatCannotStart) {
  auto run = run_cli(dir / "missing", {}, nullptr);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "could not start " + (dir / "missing") + ": No such file or directory (os error 2)");
  EXPECT_EQ(running_cli_pid(), 0);
}

TEST_F(RunnerTest, CancelInterruptsTheRunningChild) {
  fake.hang();
  std::optional<Result<CliRun, std::string>> result;
  std::thread runner([&] { result.emplace(run_cli(fake.path(), {}, nullptr)); });
  // The script can write its pid before run_cli has published it. Cancelling that early would find
  // no child and return false, hence the wait below until both agree.
  const pid_t pid = sorvane::testing::pid_from(fake.record() + "/pid");
  while (running_cli_pid() != pid) std::this_thread::yield();
  EXPECT_TRUE(cancel_cli());
  // `result` is filled on the other thread, so it may be read only after the join.
  runner.join();
  ASSERT_TRUE(result && result->ok());
  EXPECT_FALSE((*result)->success);
  EXPECT_EQ(running_cli_pid(), 0);
  EXPECT_FALSE(cancel_cli());
}

TEST(SkipArgs, OnlyWhenSupported) {
  EXPECT_TRUE(skip_args(false, {"/a", "/b"}).empty());
  EXPECT_EQ(skip_args(true, {"/a", "/b"}), (std::vector<std::string>{"--skip", "/a", "--skip", "/b"}));
}

TEST(BusySlot, SecondOperationIsRefusedAtOnceAndEveryChangeAnnounced) {
  TempDir d;
  FakeShell shell;
  state::AppState st(d.path(), "/", state::default_settings(), false);
  {
    auto first = take_busy(shell, st, "reclaim");
    ASSERT_TRUE(first.ok());
    auto second = take_busy(shell, st, "scan");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "sorvane is busy (reclaim); try again when it finishes");
  }
  // Leaving the block destroys `first`, which frees the slot and sends the second event. The
  // refused attempt sent none.
  EXPECT_FALSE(st.busy);
  const auto events = shell.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload_json, R"({"busy":"reclaim"})");
  EXPECT_EQ(events[1].payload_json, R"({"busy":null})");
  EXPECT_EQ(events[1].event, "sorv://busy");
}

}  // namespace
}  // namespace sorvane::app::cli
