/*
 * Sends commands by name through a fake shell and compares the reply text, where an error starts
 * with "ERR ". Tests build a fixture and attach a state with make_state before the first call.
 * Some also look at what the shell recorded (events, windows, exit code) and at the threads that
 * were asked for. Commands that answer from a thread reply only once run_threads is set, because
 * the fixture otherwise notes the thread's name and drops its body.
 */
#include "commands/invoke_handler.h"

#include <gtest/gtest.h>

#include "cli/busy.h"
#include "app_fixture.h"
#include "commands/report_error.h"
#include "fixture.h"

namespace sorvane::app::commands {
namespace {

using nlohmann::json;
using testing::AppFixture;

TEST(InvokeHandler, NamesMatchWholeAndExactly) {
  // Adding or removing a command means changing this count too.
  EXPECT_EQ(command_names().size(), 25u);
  AppFixture f;
  f.make_state();
  // The error repeats the name untouched: "bootstrap " leaves two spaces before "not found", and
  // so does the empty name.
  for (const char* name : {"Bootstrap", "bootstrap ", "boot", "", "plugin:event|listen"})
    EXPECT_EQ(f.call(name), std::string("ERR Command ") + name + " not found");
}

TEST(InvokeHandler, ArgumentErrorsNameTheKeyAndCommand) {
  AppFixture f;
  f.make_state();
  // Rows for commands that answer from a thread would otherwise come back as "NO REPLY".
  f.run_threads = true;
  struct Case {
    const char* command;
    json args;
    const char* want;
  };
  // A key that is absent and a key holding null give different errors, as undo and inspect show;
  // an array in place of the argument object counts as having no keys. In the data row 137 fits a
  // byte and 256 is one past the limit of 255, so the message names the second element.
  const Case cases[] = {
      {"report_error", json::object(),
       "ERR invalid args `message` for command `report_error`: command report_error missing required key message"},
      {"report_error", {{"message", 5}},
       "ERR invalid args `message` for command `report_error`: invalid type: integer `5`, expected a string"},
      {"show_main", {{"view", 5}}, "ERR invalid args `view` for command `show_main`: invalid type: integer `5`, expected a string"},
      {"set_example_data", {{"on", "yes"}},
       "ERR invalid args `on` for command `set_example_data`: invalid type: string \"yes\", expected a boolean"},
      {"save_png", {{"data", json::array()}},
       "ERR invalid args `path` for command `save_png`: command save_png missing required key path"},
      {"save_png", {{"path", "/tmp/x.png"}, {"data", {137, 256}}},
       "ERR invalid args `data` for command `save_png`: invalid value: integer `256`, expected u8"},
      {"save_png", {{"path", "/tmp/x.png"}, {"data", {1.5}}},
       "ERR invalid args `data` for command `save_png`: invalid type: floating point `1.5`, expected u8"},
      {"undo", json::array(), "ERR invalid args `id` for command `undo`: command undo missing required key id"},
      {"inspect", {{"path", nullptr}}, "ERR invalid args `path` for command `inspect`: invalid type: null, expected a string"},
      {"save_settings", json::object(),
       "ERR invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.call(c.command, c.args), c.want) << c.command << " " << c.args.dump();
  // Nothing of the command's work happened.
  EXPECT_TRUE(f.shell.window_log().empty());
  EXPECT_TRUE(f.shell.events().empty());
}

TEST(InvokeHandler, ShowMainTakesNoViewOrNull) {
  AppFixture f;
  f.make_state();
  EXPECT_EQ(f.call("show_main"), "null");
  EXPECT_EQ(f.call("show_main", {{"view", nullptr}}), "null");
  EXPECT_EQ(f.call("show_main", {{"view", "history"}}), "null");
  // The list covers all three calls, so a single event also proves that the missing view and the
  // null view sent none. The payload is JSON text, hence the inner quotes.
  EXPECT_EQ(f.shell.events(), (std::vector<EmittedEvent>{{"", "sorv://navigate", "\"history\""}}));
}

TEST(InvokeHandler, BackgroundCommandsAnswerFromTheirOwnThread) {
  AppFixture f;
  f.make_state();
  f.run_threads = true;
  EXPECT_EQ(f.call("measure_connection"), "ERR Measuring needs macOS's networkQuality; enter your speed instead.");
  EXPECT_EQ(f.call("inspect", {{"path", "/nowhere"}}), "ERR only items from the last scan can be inspected");
  EXPECT_EQ(f.call("reclaim", {{"req", json::object()}}),
            "ERR invalid args `req` for command `reclaim`: missing field `ids`");
  EXPECT_EQ(f.call("run_rule", {{"id", "nope"}}), "ERR no such rule");
  // Four calls give four threads, the argument failure of reclaim included.
  EXPECT_EQ(f.threads(), std::vector<std::string>(4, "sorvane-command"));
  // A background command with nowhere to run still answers.
  f.app.spawn = [](std::function<void()>, const std::string&) { return false; };
  // With no thread to answer, the refusal has to be turned into a reply, or the window would wait
  // for nothing.
  EXPECT_EQ(f.call("locate_cli"), "ERR failed to spawn thread");
}

// Reading a history (a large or slow file) must never hold up the GUI
// thread, where every quick command answers: these answer from their own.
TEST(InvokeHandler, HistoryReadersRunOffTheGuiThread) {
  AppFixture f;
  f.make_state();
  for (const char* name : {"list_actions", "undo"}) {
    SCOPED_TRACE(name);
    // Both rounds share the fixture, so the list is emptied to count one thread per round. No
    // thread has been started yet, which is why this needs no lock.
    f.spawned.clear();
    f.run_threads = false;
    // A quick command would have answered before the handler returned.
    EXPECT_FALSE(f.shell.call("main", name, {{"id", "r1"}}, /*timeout_ms=*/0));
    EXPECT_EQ(f.threads(), std::vector<std::string>{"sorvane-command"});
  }
  f.run_threads = true;
  EXPECT_EQ(f.call("list_actions"), R"({"records":[],"olderNotRead":false})");
  EXPECT_EQ(f.call("undo", {{"id", "r1"}}), "ERR that cleanup isn't in the history any more");
}

TEST(InvokeHandler, BootstrapBeforeAndDuringAScan) {
  AppFixture f;
  f.make_state();
  f.run_threads = true;
  json before = json::parse(f.call("bootstrap"));
  // Answered from a thread of its own: a cold last scan never holds up the GUI thread.
  EXPECT_EQ(f.threads(), std::vector<std::string>{"sorvane-command"});
  // The parsed value sorts its keys: the order on the wire is checked on the text.
  const std::string text = f.call("bootstrap");
  EXPECT_EQ(text.find("{\"settings\":{\"roots\":"), 0u) << text;
  // Each search starts where the last key was found, so a key that comes too early in the text is
  // missed and fails the test.
  size_t at = 0;
  for (const char* k : {"\"cli\":null", "\"platform\":\"linux\"", "\"home\":", "\"appVersion\":\"0.1.6\"",
                        "\"lastScan\":null", "\"disk\":", "\"busy\":null", "\"surge\":null"}) {
    auto pos = text.find(k, at);
    ASSERT_NE(pos, std::string::npos) << k << " after " << at << " in " << text;
    at = pos;
  }
  EXPECT_EQ(before["home"], f.dir.path() + "/home");
  EXPECT_TRUE(before["disk"].is_object());

  // The result stays in scope past the second bootstrap, which must still see the scan as busy.
  auto busy = cli::take_busy(f.shell, *f.app.state, "scan");
  ASSERT_TRUE(busy.ok());
  {
    // The braces give the lock back before bootstrap is called: its thread reads surge and may
    // need the same mutex.
    std::lock_guard lock(f.app.state->surge_mu);
    f.app.state->surge = state::Surge{2.5e7, 12.5, 100};
  }
  json during = json::parse(f.call("bootstrap"));
  EXPECT_EQ(during["busy"], "scan");
  // Parsed numbers compare by value, so 2.5e7 and 25000000 are equal here; the field names are
  // what this fixes.
  EXPECT_EQ(during["surge"], json::parse(R"({"ratePerSec":25000000,"minutesToFull":12.5,"free":100})"));
}

TEST(InvokeHandler, CancelSignalsOnlyARunningChild) {
  AppFixture f;
  f.make_state();
  EXPECT_EQ(f.call("cancel"), "false");
}

TEST(InvokeHandler, ReportErrorKeepsTheFirst4000Characters) {
  AppFixture f;
  f.make_state();
  std::string message;
  // "é" takes two bytes in UTF-8, so 4000 characters are 6000 bytes and a cut counted in bytes
  // would give a different text.
  for (int i = 0; i < 5000; ++i) message += (i % 2) ? "é" : "a";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(f.call("report_error", {{"message", message}}, "popover"), "null");
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string want_text;
  for (int i = 0; i < 4000; ++i) want_text += (i % 2) ? "é" : "a";
  EXPECT_EQ(err, "sorvane: popover window: " + want_text + "\n");
  EXPECT_EQ(first_chars("ab\ncd", 3), "ab\n");  // line feeds are kept
}

TEST(InvokeHandler, QuitAsksTheShellToExitZero) {
  AppFixture f;
  f.make_state();
  EXPECT_EQ(f.call("quit"), "null");
  // The fake shell only keeps the exit code, so the fixture can go on to answer another command
  // below.
  EXPECT_EQ(f.shell.exit_code(), 0);
  EXPECT_EQ(f.call("open_privacy_settings"), "null");
}

TEST(InvokeHandler, OpenReclaimSendsItsEventToMainOnly) {
  AppFixture f;
  f.make_state();
  // Hidden first, so that finding it visible afterwards is the command's doing.
  f.shell.window("main").visible = false;
  EXPECT_EQ(f.call("open_reclaim", {}, "popover"), "null");
  EXPECT_TRUE(f.shell.window("main").visible);
  // Navigation comes before the reclaim event, and the latter is addressed to main although the
  // popover made the call.
  EXPECT_EQ(f.shell.events(), (std::vector<EmittedEvent>{{"", "sorv://navigate", "\"overview\""},
                                                        {"main", "sorv://open-reclaim", "null"}}));
}

}  // namespace
}  // namespace sorvane::app::commands
