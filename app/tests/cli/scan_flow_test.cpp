/*
 * Tests a scan from the settings to the files and events it leaves. normalize_roots and scan_args
 * turn settings into a command line; run_scan takes the busy slot, runs the program, matches
 * worktrees to agents, then stores and announces the bundle. start_scan wraps this for the tray
 * and turns a failure into an event. The program is a FakeSorvane with prepared answers, except in
 * the last test, which compares the stored report with one from the real program.
 */
#include "cli/scan_flow.h"

#include <gtest/gtest.h>

#include <thread>

#include "cli/busy.h"
#include "cli/runner.h"
#include "fake_shell.h"
#include "fake_sorvane.h"
#include "program.h"
#include "state/last_scan.h"

namespace sorvane::app::cli {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;

// Duplicates are judged after tidying: "  ~/code/ " and "~/code" both become /home/u/code, and the
// first place is kept. Only a bare "~" or "~/" stands for the home, so "~alice/x" stays as
// written. A root made only of slashes is "/", and a byte that is not UTF-8 becomes U+FFFD.
TEST(NormalizeRoots, Table) {
  struct Case {
    std::vector<std::string> roots;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{"", "  ~/code/ ", "~/code", "/data/", "/data"}, {"/home/u/code", "/data"}},
      {{"~"}, {"/home/u"}},
      {{"~//x//"}, {"/home/u/x"}},
      {{"~alice/x", "src", "/", "-x"}, {"~alice/x", "src", "/", "-x"}},
      {{"//", "///"}, {"/"}},
      {{" ", "\t"}, {}},
      {{"/a\xff"}, {"/a\xEF\xBF\xBD"}},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_roots("/home/u", c.roots), c.expected);
}

TEST(ScanArgs, SettingsToArguments) {
  state::Settings s = state::default_settings();
  s.dormant_days = 45;
  state::CliLocation progress{"/p", "1", true, false, "env"};
  state::CliLocation both{"/p", "1", true, true, "env"};
  state::CliLocation plain{"/p", "1", false, false, "env"};
  EXPECT_EQ(scan_args({"/a", "/b"}, s, progress, {}),
            (std::vector<std::string>{"scan", "/a", "/b", "--days", "45", "--json", "--progress", "json"}));
  // Support for --skip alone adds nothing: with an empty skip list the arguments equal those
  // above.
  EXPECT_EQ(scan_args({"/a"}, s, both, {}),
            (std::vector<std::string>{"scan", "/a", "--days", "45", "--json", "--progress", "json"}));
  s.github = false;
  s.dormant_days = 0;
  // Zero days is passed on like any other number, not taken as unset. --progress is left out
  // because `plain` does not support it.
  EXPECT_EQ(scan_args({"/a"}, s, plain, {}), (std::vector<std::string>{"scan", "/a", "--days", "0", "--json", "--no-gh"}));
  // A root that would read as an option goes as the same folder seen from "/".
  EXPECT_EQ(scan_args({"--permanent", "-x"}, s, plain, {}),
            (std::vector<std::string>{"scan", "./--permanent", "./-x", "--days", "0", "--json", "--no-gh"}));
}

class ScanFlowTest : public ::testing::Test {
 protected:
  ScanFlowTest() {
    // The CLI location is shared with lookups, so it is written under its mutex here too.
    std::lock_guard lock(state.cli_mu);
    state.cli = state::CliLocation{fake.path(), "9.8.7", true, true, "env"};
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : shell.events()) names.push_back(e.event);
    return names;
  }

  TempDir dir;
  std::string home = dir.mkdir("home");
  testing::IsolatedDesktopEnv env{home};
  testing::FakeSorvane fake{dir};
  std::string data = dir.mkdir("data");
  FakeShell shell;
  state::AppState state{data, home, state::default_settings(), false};
};

// The worktree path contains .claude/worktrees, which is enough to name the agent without any
// recorded session. The 7 reclaimable bytes come back in the scan history.
const char* kReport = R"({"schema_version":1,"summary":{"reclaimable_bytes":7,"by_tier":{"review":7}},
  "findings":[{"id":"w","kind":"worktree","path":"/r/.claude/worktrees/x","status":"REMOVABLE","size_bytes":7}]})";

TEST_F(ScanFlowTest, SuccessWritesTheFilesAndEmitsInOrder) {
  fake.answer(kReport, R"({"type":"progress","event":"phase_start","phase":"walk"})" "\nwarning: slow disk\n");
  auto bundle = run_scan(shell, state);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  // No roots are set, so the home is scanned, with the default of 30 days.
  EXPECT_EQ(fake.recorded("argv"), "scan\n" + home + "\n--days\n30\n--json\n--progress\njson\n");
  EXPECT_EQ((*bundle)["report"], json::parse(kReport));
  // The plain stderr line becomes a warning without its prefix and sends no event, which is why
  // only two progress events follow below.
  EXPECT_EQ((*bundle)["warnings"], json::array({"slow disk"}));
  EXPECT_EQ((*bundle)["skipped"], json::array());
  EXPECT_EQ((*bundle)["cliVersion"], "9.8.7");
  EXPECT_EQ((*bundle)["agents"], json::parse(R"({"/r/.claude/worktrees/x":{"agent":"claude-code","lastActive":null,"sessions":0,"source":"path","title":null}})"));
  // What run_scan returns, what it stores and what the scan event carries must be one and the same
  // bundle.
  EXPECT_EQ(state::read_last_scan(data), *bundle);
  const auto history = state::read_scan_history(data);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].reclaimable, 7u);
  EXPECT_EQ(history[0].ts, (*bundle)["scannedAt"].get<std::int64_t>());
  EXPECT_EQ(sorvane::testing::read_file(data + "/agents-index.json"), R"({"sessions":{}})");

  // The first progress event is the program's own, the second announces the matching of agents.
  // The scan event goes out before the slot is freed, so a listener has the new result when the
  // app stops being busy.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"sorv://busy", "sorv://progress", "sorv://progress", "sorv://scan",
                                                     "sorv://busy"}));
  const auto events = shell.events();
  EXPECT_EQ(events[0].payload_json, R"({"busy":"scan"})");
  EXPECT_EQ(events[2].payload_json, R"({"event":"message","message":"Matching worktrees to agent sessions","type":"progress"})");
  EXPECT_EQ(json::parse(events[3].payload_json), *bundle);
  EXPECT_EQ(events[4].payload_json, R"({"busy":null})");
}

TEST_F(ScanFlowTest, AFinishedScanRefreshesTheTray) {
  ASSERT_FALSE(shell.create_tray(TraySpec{}));
  fake.answer(kReport, "");
  ASSERT_TRUE(run_scan(shell, state).ok());
  EXPECT_NE(shell.tray_tooltip().find("safe to reclaim"), std::string::npos) << shell.tray_tooltip();
  EXPECT_FALSE(shell.tray_title().empty());
}

// A run counts only if it exits with 0 and prints a report that is JSON and no error document;
// each row breaks one of these. The text follows cli_error_message: error document, then last
// stderr line, then the fixed sentence.
TEST_F(ScanFlowTest, FailedRunsGiveTheirTextAndWriteNothing) {
  struct Case {
    const char* name;
    std::string out, err;
    int status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"error document", R"({"error":{"code":"no_valid_roots","message":"No roots","hint":"Pass one"},"schema_version":1})",
       "", 1, "No roots. Pass one"},
      {"error document with exit 0", R"({"error":{"message":"Bad","hint":null}})", "", 0, "Bad"},
      {"report but exit 1", kReport, "first\nsecond\n", 1, "second"},
      {"report but exit 1, no stderr", kReport, "", 1, "sorvane stopped without a result"},
      {"nothing and exit 0", "", "", 0, "sorvane stopped without a result"},
      {"not JSON", "{", "", 0, "sorvane stopped without a result"},
  };
  // An earlier result is planted so that each failure can be seen to leave it alone, not just to
  // write nothing new.
  state::write_last_scan(data, json{{"previous", true}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Output, stderr and status are all rewritten for each row, so nothing carries over from the
    // row before.
    fake.answer(c.out, c.err, c.status);
    auto r = run_scan(shell, state);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(state::read_last_scan(data), (json{{"previous", true}}));
    EXPECT_FALSE(std::filesystem::exists(data + "/scans.jsonl"));
    EXPECT_FALSE(std::filesystem::exists(data + "/agents-index.json"));
    // A slot still held after a failure would make the next row fail with the busy text.
    EXPECT_FALSE(state.busy);
  }
}

TEST_F(ScanFlowTest, RefusedAtOnceWhileBusyAndWithoutAProgram) {
  auto reclaim = take_busy(shell, state, "reclaim");
  ASSERT_TRUE(reclaim.ok());
  const auto before = shell.events().size();
  auto r = run_scan(shell, state);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "sorvane is busy (reclaim); try again when it finishes");
  EXPECT_EQ(shell.events().size(), before);
  // The script records its arguments on a scan, so a missing file shows that it was not run.
  EXPECT_FALSE(std::filesystem::exists(fake.record() + "/argv"));

  {
    std::lock_guard lock(state.cli_mu);
    state.cli.reset();
  }
  // The slot is still held by `reclaim`, yet the answer is about the missing program: that check
  // comes before the busy one.
  EXPECT_EQ(run_scan(shell, state).error(),
            "The sorvane CLI wasn't found. Install it with `brew install sorvane-dev/tap/sorvane`, or set its path in "
            "Settings.");
}

TEST_F(ScanFlowTest, CancelDuringAScanFailsIt) {
  fake.hang();
  std::optional<Result<json, std::string>> result;
  std::thread scanner([&] { result.emplace(run_scan(shell, state)); });
  // As in the runner's test, cancelling has to wait until the child's pid is known to the app.
  const pid_t pid = sorvane::testing::pid_from(fake.record() + "/pid");
  while (running_cli_pid() != pid) std::this_thread::yield();
  EXPECT_TRUE(cancel_cli());
  scanner.join();
  // Where run_cli reports a cancelled child as a run without success, run_scan makes it an error,
  // and no result is stored.
  ASSERT_TRUE(result && !result->ok());
  EXPECT_FALSE(std::filesystem::exists(data + "/last-scan.json"));
}

TEST_F(ScanFlowTest, TrayScanInExampleDataModeRunsNothing) {
  state.example_data = true;
  // With example data the request is only passed on to the window as an event. Neither the busy
  // slot nor the program is touched.
  start_scan(shell, state);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"sorv://navigate", "sorv://scan-requested"}));
  EXPECT_FALSE(std::filesystem::exists(fake.record() + "/argv"));
}

TEST_F(ScanFlowTest, TrayScanFailureBecomesAnErrorEvent) {
  fake.answer("", "broken\n", 2);
  start_scan(shell, state);
  const auto events = shell.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().event, "sorv://navigate");
  // The error comes last, after the slot has been freed. Its payload is a JSON string, hence the
  // quotes inside the raw literal.
  EXPECT_EQ(events.back().event, "sorv://error");
  EXPECT_EQ(events.back().payload_json, R"("broken")");
}

TEST_F(ScanFlowTest, RealProgramReportMatchesItsOwnJson) {
  const std::string program = sorvane::testing::program_path();
  if (program.empty()) GTEST_SKIP() << "SORVANE_TEST_BIN not set";
  dir.write("home/proj/node_modules/x/index.js", "module.exports = 1;\n");
  {
    std::lock_guard lock(state.cli_mu);
    // Replaces the fake set by the constructor; the rest of the fixture stays in use.
    state.cli = state::CliLocation{program, "x", true, true, "env"};
  }
  auto bundle = run_scan(shell, state);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  sorvane::testing::RunOptions opts;
  opts.env = sorvane::testing::isolated_env(home);
  opts.cwd = "/";
  // The same root, days and working folder as run_scan uses, without --progress, which must not
  // alter the report. The first scan stored its bundle in `data`, which lies beside the home and
  // not in it, so those files cannot show up in this second report.
  const auto direct = sorvane::testing::run_program(program, {"scan", home, "--days", "30", "--json"}, opts);
  ASSERT_EQ(direct.status, 0) << direct.err;
  json expected = json::parse(direct.out);
  json got = (*bundle)["report"];
  // Only the walk's own timing may differ between two runs.
  for (json* j : {&expected, &got}) j->erase("elapsed_ms");
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace sorvane::app::cli
