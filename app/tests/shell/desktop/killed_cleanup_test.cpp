// The application killed in the middle of a cleanup, and its next start.
// Run by run-desktop.sh (virtual X server, private session bus, a home of
// its own) as
//   killed_cleanup_test SORVANE_APP SORVANE_CLI
//
// First the real sorvane-app runs a due rule over three package caches in
// a temporary home, with fake package tools on an isolated PATH: a cargo
// registry (to the Trash), an npm cache cleaned by a fake `npm` that waits
// for the test's word, and a Gradle cache. While `npm` waits, the app is
// killed with SIGKILL; only then is `npm` let go. Its `sorvane` child must
// have heard of the app's end: it finishes `npm` and does not start the
// Gradle item, and its action log says so.
//
// Then the application starts again, in this process, on the same home and
// data folder (the real start-up over the real GTK shell): History
// (`list_actions`) shows the run its killed instance never recorded, and
// `undo` puts the registry back from the Trash.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "context/asset_table.h"
#include "gtk_shell.h"
#include "in_process_app.h"
#include "startup/run.h"

using namespace std::chrono_literals;
using nlohmann::json;
using sorvane::app::CommandCall;
using sorvane::app::CommandReply;
using sorvane::app::ReplyFn;
using sorvane::app::shell::GtkShell;
namespace fs = std::filesystem;

namespace {

std::string g_home, g_data, g_log;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text, fs::perms mode = fs::perms::none) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (mode != fs::perms::none) fs::permissions(path, mode);
}

void write_sized(const std::string& path, std::size_t bytes) { write_text(path, std::string(bytes, 'x')); }

bool until(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// The fields of /proc/PID/stat after the name: [0] is the state, [1] the parent.
std::vector<std::string> stat_fields(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  std::vector<std::string> out;
  if (close == std::string::npos) return out;
  std::istringstream in(stat.substr(close + 1));
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

bool gone(pid_t pid) {
  const auto f = stat_fields(pid);
  return f.empty() || f[0] == "Z" || f[0] == "X";
}

// True once no SIGHUP waits for `pid`: sent before the check, it was taken.
bool no_hangup_pending(pid_t pid) {
  std::istringstream in(read_text("/proc/" + std::to_string(pid) + "/status"));
  const unsigned long long bit = 1ull << (SIGHUP - 1);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      if (std::stoull(line.substr(line.find(':') + 1), nullptr, 16) & bit) return false;
  return true;
}

// What the first part saw; `problem` says why it could not go on.
struct KilledRun {
  std::string problem;
  std::vector<json> log;  // the action log's lines
  bool recorded = false;  // actions.jsonl holds a record
};
KilledRun g_killed;

KilledRun problem(std::string why) {
  KilledRun r;
  r.problem = std::move(why);
  return r;
}

// A daily rule over the caches whose slot passed two minutes ago and which
// last ran two days ago: due from the scheduler's first tick that runs rules.
json settings_with_rule(bool enabled) {
  const std::time_t slot = std::time(nullptr) - 120;
  std::tm local{};
  localtime_r(&slot, &local);
  return {{"roots", json::array({g_home + "/projects"})},
          {"onboarded", true},
          {"rules", json::array({{{"id", "nightly-caches"},
                                  {"enabled", enabled},
                                  {"scopes", json::array({"caches"})},
                                  {"includeExpensive", false},
                                  {"olderThanDays", nullptr},
                                  {"schedule", {{"every", "daily"}, {"weekday", 0}, {"hour", local.tm_hour},
                                                {"minute", local.tm_min}}},
                                  {"lastRun", static_cast<std::int64_t>(std::time(nullptr)) - 2 * 86400}}})}};
}

KilledRun kill_the_app_mid_cleanup(const std::string& app) {
  KilledRun run;
  const std::string top = g_home + "/t";
  fs::create_directories(g_home + "/projects");
  write_sized(g_home + "/.cargo/registry/x/f", 800'000);
  write_sized(g_home + "/.npm/_cacache/blob", 400'000);
  write_sized(g_home + "/.gradle/caches/x/f", 100'000);
  write_text(top + "/bin/npm",
             "#!/bin/sh\n"
             "echo $$ > '" + top + "/npm.pid'\n"
             "i=0; while [ ! -e '" + top + "/release' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n"
             "rm -rf '" + g_home + "/.npm/_cacache/blob'\n",
             fs::perms::owner_all);
  write_text(g_data + "/settings.json", settings_with_rule(true).dump());

  // The application's output goes to a file, shown when a test fails.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (top + "/app.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char* argv[] = {const_cast<char*>(app.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, app.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return problem("sorvane-app did not start: " + std::string(std::strerror(rc)));

  // One scheduler pause (about a minute) until the rule runs.
  pid_t npm = -1;
  until([&] { return std::ifstream(top + "/npm.pid") >> npm && npm > 0; }, 180s);
  const auto npm_stat = stat_fields(npm);
  const pid_t cli = npm_stat.size() > 1 ? static_cast<pid_t>(std::stol(npm_stat[1])) : -1;
  const auto cli_stat = cli > 0 ? stat_fields(cli) : std::vector<std::string>{};
  if (npm <= 0 || cli_stat.size() < 2 || std::stol(cli_stat[1]) != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    write_text(top + "/release", "");
    return problem("the rule's cleanup never reached npm under the app's own sorvane:\n" + read_text(top + "/app.log"));
  }

  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Every thread of the app has ended, so the signal is sent; once it is no
  // longer pending the child has taken it, and only then may npm finish.
  if (!until([&] { return no_hangup_pending(cli); }, 30s)) run.problem = "the child never took its SIGHUP";
  write_text(top + "/release", "");
  if (!until([&] { return gone(cli); }, 120s)) {
    ::kill(cli, SIGKILL);
    return problem("the app's sorvane child outlived the app and kept running");
  }

  std::istringstream lines(read_text(std::string(std::getenv("XDG_STATE_HOME")) + "/sorvane/actions.log"));
  for (std::string line; std::getline(lines, line);) run.log.push_back(json::parse(line, nullptr, false));
  std::ifstream records(g_data + "/actions.jsonl");
  std::string first;
  run.recorded = static_cast<bool>(std::getline(records, first)) && !first.empty();
  return run;
}

// The GTK shell, with its command handler at hand: the test calls commands
// as the page would through the bridge.
class CallingShell : public GtkShell {
 public:
  using GtkShell::GtkShell;

  int run(std::function<void()> setup) override {
    return GtkShell::run([this, setup = std::move(setup)] {
      setup();
      started.set_value();
    });
  }

  void set_command_handler(std::function<void(CommandCall, ReplyFn)> handler) override {
    handler_ = handler;
    GtkShell::set_command_handler(std::move(handler));
  }

  // The reply on the GUI thread, as the page gets it; none at the limit.
  std::optional<CommandReply> call(const std::string& command, json args = json::object()) {
    auto done = std::make_shared<std::promise<CommandReply>>();
    auto answer = done->get_future();
    run_on_main([this, command, args, done] {
      handler_(CommandCall{"main", command, args}, [done](CommandReply r) { done->set_value(std::move(r)); });
    });
    if (answer.wait_for(60s) != std::future_status::ready) return std::nullopt;
    return answer.get();
  }

  std::promise<void> started;

 private:
  std::function<void(CommandCall, ReplyFn)> handler_;
};

CallingShell* g_shell = nullptr;

std::vector<json> results_of(const std::vector<json>& log) {
  std::vector<json> out;
  for (const auto& l : log)
    if (l.is_object() && l.value("outcome", "") != "attempt") out.push_back(l);
  return out;
}

TEST(KilledApp, ItsCleanupStopsAfterTheCurrentItemAndSaysSo) {
  ASSERT_EQ(g_killed.problem, "") << read_text(g_home + "/t/app.log");
  std::vector<std::string> attempts;
  for (const auto& l : g_killed.log)
    if (l.is_object() && l.value("outcome", "") == "attempt") attempts.push_back(l.value("kind", ""));
  EXPECT_EQ(attempts, (std::vector<std::string>{"cargo-registry", "npm-cache"})) << "Gradle was never started";

  const auto results = results_of(g_killed.log);
  ASSERT_EQ(results.size(), 3u) << json(g_killed.log).dump(1) << read_text(g_home + "/t/app.log");
  EXPECT_EQ(results[0]["kind"], "cargo-registry");
  EXPECT_EQ(results[0]["outcome"], "done");
  EXPECT_EQ(results[1]["kind"], "npm-cache");
  EXPECT_EQ(results[1]["outcome"], "done") << "the item under way was finished";
  EXPECT_EQ(results[2]["kind"], "gradle-cache");
  EXPECT_EQ(results[2]["outcome"], "skipped");
  EXPECT_EQ(results[2]["message"], "not attempted: interrupted");
  for (const auto& r : results) EXPECT_EQ(r["actor"], "app");

  EXPECT_FALSE(g_killed.recorded) << "the killed app wrote no record of its own";
  EXPECT_FALSE(fs::exists(g_home + "/.cargo/registry/x/f"));
  EXPECT_TRUE(fs::exists(g_home + "/.gradle/caches/x/f"));
}

TEST(KilledApp, TheNextStartShowsTheRunInHistoryAndUndoesIt) {
  ASSERT_EQ(g_killed.problem, "");
  auto listed = g_shell->call("list_actions");
  ASSERT_TRUE(listed && listed->ok) << (listed ? listed->text : "no reply");
  const json list = json::parse(listed->text)["records"];
  ASSERT_EQ(list.size(), 1u) << list.dump();
  const json& run = list[0];
  const std::string id = run["id"];
  EXPECT_EQ(id.rfind("ext:", 0), 0u) << id;
  EXPECT_EQ(run["actor"], "app");
  ASSERT_EQ(run["items"].size(), 3u);
  EXPECT_EQ(run["items"][0]["outcome"], "done");
  EXPECT_EQ(run["items"][0]["trashed"].size(), 1u);
  EXPECT_EQ(run["items"][2]["message"], "not attempted: interrupted");
  EXPECT_TRUE(run["undoneAt"].is_null());

  // A scan the page starts on its own may hold the busy slot a moment.
  std::optional<CommandReply> undone;
  until(
      [&] {
        undone = g_shell->call("undo", {{"id", id}});
        return !undone || undone->ok || undone->text.find("busy") == std::string::npos;
      },
      120s);
  ASSERT_TRUE(undone && undone->ok) << (undone ? undone->text : "no reply");
  EXPECT_EQ(read_text(g_home + "/.cargo/registry/x/f"), std::string(800'000, 'x'));

  listed = g_shell->call("list_actions");
  ASSERT_TRUE(listed && listed->ok);
  const json after = json::parse(listed->text)["records"];
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["id"], id);
  EXPECT_TRUE(after[0]["undoneAt"].is_number_integer()) << after.dump();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: killed_cleanup_test SORVANE_APP SORVANE_CLI\n");
    return 2;
  }
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  if (!home || !data || !std::getenv("XDG_STATE_HOME")) {
    std::fprintf(stderr, "killed_cleanup_test: run it through run-desktop.sh, which gives it a home\n");
    return 2;
  }
  g_home = home;
  g_data = std::string(data) + "/dev.sorvane.app";
  // The fake tools alone on PATH, no login shell to ask, and the home Trash
  // of the temporary data folder.
  setenv("PATH", (g_home + "/t/bin:/usr/bin:/bin").c_str(), 1);
  unsetenv("SHELL");
  unsetenv("SORVANE_EXAMPLE_DATA");
  unsetenv("SORVANE_TRASH_DIR");
  setenv("SORVANE_BIN", argv[2], 1);

  g_killed = kill_the_app_mid_cleanup(argv[1]);
  // The next start must not run the rule again.
  write_text(g_data + "/settings.json", settings_with_rule(false).dump());

  run_app_then_tests("killed_cleanup_test", g_shell);
}
