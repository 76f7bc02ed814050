// Closing the real application's main window in the middle of a job, on a
// desktop with no tray host; and ending it with Quit or SIGTERM during an
// undo. Run by run-desktop.sh (virtual X server, private session bus) as
//   closing_jobs_test
//
// Each case starts this program again as the application (`--app`): the
// real start-up over the real GTK shell, with the page's part played
// through stdin and stdout (one JSON call a line in, one reply a line out),
// and a fake `sorvane` (SORVANE_BIN) that holds every scan and cleanup until
// the test lets it go. Main is closed as a window manager's close button
// asks, with WM_DELETE_WINDOW through libX11.
//
// A closed window must not stop the job: the application hides main, stays
// until the job is over and recorded (last scan, own record, rule stamp),
// then ends with 0. A second launch meanwhile brings main back, and the
// application then stays. An undo of many Trash entries is never cut, by
// the close, `quit` or SIGTERM: every entry is back, no description is left
// for `trash-list` to show, and the record is marked undone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/percent_encode.h"
#include "context/app_context.h"
#include "context/asset_table.h"
#include "fixture.h"
#include "gtk_shell.h"
#include "startup/instance_lock.h"
#include "startup/run.h"
#include "state/actions.h"

// Last: its macros (None, Bool, Status) clash with the names of others.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

using namespace std::chrono_literals;
using nlohmann::json;
using sorvane::app::CommandCall;
using sorvane::app::CommandReply;
using sorvane::app::ReplyFn;
using sorvane::app::shell::GtkShell;
using sorvane::testing::TempDir;
namespace fs = std::filesystem;

namespace {

const char* g_self = nullptr;
constexpr auto kStep = 60s;  // what a step may take on a loaded machine before it counts as stuck

// ---- The application side (`--app`) ----

// The GTK shell with the page's part played over stdin and stdout.
class ScriptedShell : public GtkShell {
 public:
  using GtkShell::GtkShell;

  int run(std::function<void()> setup) override {
    return GtkShell::run([this, setup = std::move(setup)] {
      setup();
      std::thread([this] { serve(); }).detach();
    });
  }

  void set_command_handler(std::function<void(CommandCall, ReplyFn)> handler) override {
    handler_ = handler;
    GtkShell::set_command_handler(std::move(handler));
  }

 private:
  void serve() {
    std::puts(R"({"ready":true})");
    std::fflush(stdout);
    // Plain reads: a stdio lock held by a blocked read would stop the
    // program's own flush on its way out.
    std::string pending;
    char buf[4096];
    for (ssize_t n; (n = ::read(0, buf, sizeof buf)) > 0;) {
      pending.append(buf, static_cast<size_t>(n));
      for (auto eol = pending.find('\n'); eol != std::string::npos; eol = pending.find('\n')) {
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        call(line);
      }
    }
  }

  // One call as the page makes it, on the GUI thread; its reply as a line.
  void call(const std::string& line) {
    const json call = json::parse(line, nullptr, false);
    if (!call.is_object()) return;
    const std::string command = call.value("command", "");
    run_on_main([this, command, args = call.value("args", json::object())] {
      handler_(CommandCall{"main", command, args}, [command](CommandReply r) {
        const std::string out = json{{"reply", command}, {"ok", r.ok}, {"text", r.text}}.dump() + "\n";
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
      });
    });
  }

  std::function<void(CommandCall, ReplyFn)> handler_;
};

[[noreturn]] void run_as_app() {
  sorvane::app::startup::RunParts parts;
  parts.build_context = [](std::string* thread_error) {
    return sorvane::app::context::build_context_on_big_stack(sorvane::app::context::compiled_assets(), thread_error);
  };
  parts.make_shell = [](sorvane::app::context::AppContext ctx) -> std::unique_ptr<sorvane::app::Shell> {
    auto shell = std::make_unique<ScriptedShell>(std::move(ctx));
    shell->set_primary_claim(sorvane::app::startup::claim_single_instance);
    return shell;
  };
  const int status = sorvane::app::startup::run(parts);
  // As the program leaves: detached threads run to the very end.
  std::fflush(nullptr);
  std::_Exit(status);
}

// ---- The test side ----

bool until(const std::function<bool()>& condition, std::chrono::seconds limit = kStep) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The X server through libX11: the mapped windows titled "sorvane", and
// closing one as a window manager's close button asks.
class XWindows {
 public:
  XWindows() : dpy_(XOpenDisplay(nullptr)) {}
  ~XWindows() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool open() const { return dpy_ != nullptr; }

  std::vector<Window> shown() {
    std::vector<Window> found, todo{DefaultRootWindow(dpy_)};
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });  // windows come and go while the tree is read
    while (!todo.empty()) {
      const Window w = todo.back();
      todo.pop_back();
      Window root = 0, parent = 0, *kids = nullptr;
      unsigned count = 0;
      if (!XQueryTree(dpy_, w, &root, &parent, &kids, &count)) continue;
      for (unsigned i = 0; i < count; ++i) {
        todo.push_back(kids[i]);
        char* name = nullptr;
        if (!XFetchName(dpy_, kids[i], &name) || !name) continue;
        const bool ours = std::string(name) == "sorvane";
        XFree(name);
        XWindowAttributes attrs{};
        if (ours && XGetWindowAttributes(dpy_, kids[i], &attrs) && attrs.map_state == IsViewable)
          found.push_back(kids[i]);
      }
      if (kids) XFree(kids);
    }
    return found;
  }

  void close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    XSendEvent(dpy_, w, False, NoEventMask, &e);
    XSync(dpy_, False);
  }

 private:
  ::Display* dpy_;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One started application, its page side on two pipes.
class RunningApp {
 public:
  RunningApp(const std::vector<std::string>& env, const std::string& log) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv{const_cast<char*>(g_self), const_cast<char*>("--app"), nullptr};
    std::vector<char*> envp;
    for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, g_self, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_app_ = in[1];
    replies_ = fdopen(out[0], "r");
  }
  ~RunningApp() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (to_app_ >= 0) ::close(to_app_);
    if (replies_) std::fclose(replies_);
  }

  bool started() const { return pid_ > 0 && replies_; }
  pid_t pid() const { return pid_; }

  // The next line the application wrote; none once it ended or stays silent.
  std::optional<json> next() {
    auto line = std::async(std::launch::async, [f = replies_]() -> std::optional<std::string> {
      char* buf = nullptr;
      size_t cap = 0;
      const ssize_t n = getline(&buf, &cap, f);
      std::optional<std::string> out = n > 0 ? std::optional<std::string>(std::string(buf, n)) : std::nullopt;
      free(buf);
      return out;
    });
    if (line.wait_for(kStep) != std::future_status::ready) return std::nullopt;
    auto text = line.get();
    if (!text) return std::nullopt;
    return json::parse(*text, nullptr, false);
  }

  void call(const std::string& command, json args = json::object()) {
    const std::string line = json{{"command", command}, {"args", args}}.dump() + "\n";
    (void)!::write(to_app_, line.data(), line.size());
  }

  // The reply to `command`, skipping what comes before it.
  std::optional<json> reply(const std::string& command) {
    for (auto r = next(); r; r = next())
      if (r->value("reply", "") == command) return r;
    return std::nullopt;
  }

  // The wait status once the application ended; none while it runs.
  std::optional<int> status() {
    if (!status_) {
      int s = 0;
      if (::waitpid(pid_, &s, WNOHANG) == pid_) status_ = s;
    }
    return status_;
  }
  std::optional<int> ended() {
    until([&] { return status().has_value(); });
    return status();
  }

 private:
  pid_t pid_ = -1;
  int to_app_ = -1;
  FILE* replies_ = nullptr;
  std::optional<int> status_;
};

// A home of its own with the application's settings, a fake `sorvane`
// that holds every scan and cleanup until let go, and the way to start the
// application there.
class Session {
 public:
  Session() {
    for (const char* var : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "GTK_USE_PORTAL", "NO_AT_BRIDGE"})
      if (const char* v = std::getenv(var)) env.push_back(std::string(var) + "=" + v);
    const std::string run = dir.mkdir("run");
    fs::permissions(run, fs::perms::owner_all);
    env.insert(env.end(), {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                           "XDG_STATE_HOME=" + home + "/.local/state", "XDG_CACHE_HOME=" + home + "/.cache",
                           "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + run, "PATH=/usr/bin:/bin",
                           "SORVANE_BIN=" + fake_cli()});
    // No automatic scan, no rule due, no disk alert: the only job is the test's.
    const json settings = {
        {"roots", json::array({home + "/projects"})},
        {"onboarded", true},
        {"alerts", false},
        {"autoScanHours", 0},
        {"rules", json::array({{{"id", "caches"},
                                {"enabled", false},
                                {"scopes", json::array({"caches"})},
                                {"includeExpensive", false},
                                {"olderThanDays", nullptr},
                                {"schedule", {{"every", "daily"}, {"weekday", 0}, {"hour", 3}, {"minute", 0}}},
                                {"lastRun", kOldRun}}})}};
    dir.mkdir("home/projects");
    dir.write("home/.local/share/dev.sorvane.app/settings.json", settings.dump());
  }

  static constexpr std::int64_t kOldRun = 1'000'000'000;

  // Answers the probes at once; a scan or cleanup says it started, waits
  // for the test's word, then prints the prepared document.
  std::string fake_cli() {
    const std::string record = dir.mkdir("cli");
    return dir.script("bin/sorvane",
                      "d='" + record + "'\n"
                      "if [ \"$1\" = --version ]; then echo 'sorvane 9.8.7'; exit 0; fi\n"
                      "if [ \"$1 $2\" = 'scan --help' ]; then echo 'Usage: --progress --skip'; exit 0; fi\n"
                      "echo \"$1\" > \"$d/started.tmp\" && mv \"$d/started.tmp\" \"$d/started\"\n"
                      "while [ ! -e \"$d/release\" ]; do sleep 0.05; done\n"
                      "cat \"$d/$1.json\"\n");
  }

  // The application, set up and shown, with the program located as the
  // page asks before any job; none (and the reason in the log) otherwise.
  std::unique_ptr<RunningApp> start() {
    auto app = std::make_unique<RunningApp>(env, log);
    if (!app->started()) return nullptr;
    auto ready = app->next();
    if (!ready || !ready->value("ready", false)) return nullptr;
    app->call("locate_cli");
    if (!app->reply("locate_cli")) return nullptr;
    if (!until([&] { return x.shown().size() == 1; })) return nullptr;
    return app;
  }

  // Closes main as a window manager's close button does.
  bool close_main() {
    const auto windows = x.shown();
    if (windows.size() != 1) return false;
    x.close(windows[0]);
    return true;
  }
  bool main_hidden() { return until([&] { return x.shown().empty(); }); }

  bool job_started() { return until([&] { return exists(dir.path() + "/cli/started"); }); }
  void release_job() { dir.write("cli/release", ""); }

  std::string data() const { return home + "/.local/share/dev.sorvane.app"; }
  std::string trash() const { return home + "/.local/share/Trash"; }

  std::vector<sorvane::app::state::ActionRecord> records() const {
    return sorvane::app::state::read_actions(data());
  }

  // What `trash-list` shows for this home; "(no trash-list)" without it.
  std::string trash_list() const {
    if (!exists("/usr/bin/trash-list")) return "(no trash-list)";
    const std::string command = "env -i HOME='" + home + "' XDG_DATA_HOME='" + home +
                                "/.local/share' PATH=/usr/bin:/bin trash-list 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }

  std::string app_log() const { return read_text(log); }

  TempDir dir;
  std::string home = dir.mkdir("home");
  std::string log = dir.path() + "/app.log";
  std::vector<std::string> env;
  XWindows x;
};

const json kFinding = {{"id", "npm-cache"},     {"category", "package_caches"}, {"kind", "cache"},
                       {"path", "/nowhere/npm"}, {"size_bytes", 400000},         {"tier", "regenerable"},
                       {"status", "REMOVABLE"},   {"reason", "cache"},            {"last_activity", nullptr},
                       {"details", json::object()}, {"cleanup", nullptr}};

json report() {
  return {{"schema_version", 1}, {"tool_version", "9.8.7"}, {"scanned_roots", json::array()},
          {"dormant_after_days", 30}, {"summary", {{"reclaimable_bytes", 400000}, {"by_tier", json::object()},
                                                  {"by_category", json::object()}}},
          {"findings", json::array({kFinding})}, {"stale_metadata", json::array()},
          {"skipped", {{"permission_denied", 0}, {"other_errors", 0}, {"missing_roots", json::array()}}}};
}

json clean_document() {
  json item = kFinding;
  item["name"] = "npm cache";
  item["result"] = {{"outcome", "done"}, {"freed_bytes", 400000}, {"trashed", json::array()}};
  return {{"schema_version", 1}, {"tool_version", "9.8.7"}, {"items", json::array({item})}};
}

std::string entry_name(int i) {
  std::string name = std::to_string(i);
  name.insert(name.begin(), 'e');
  return name;
}

bool exited_with(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// A user closing a window has not asked to stop a job: the job ends and is
// recorded as usual, then the application ends with 0.
TEST(ClosingDuringAJob, MainHidesAndTheAppEndsOnceTheJobIsRecorded) {
  struct Case {
    const char* job;
    const char* command;
    json args;
    std::function<void(Session&)> recorded;  // what the job leaves behind
  } cases[] = {
      {"scan", "scan", json::object(),
       [](Session& s) {
         const json last = json::parse(read_text(s.data() + "/last-scan.json"), nullptr, false);
         ASSERT_TRUE(last.is_object()) << "no last scan written";
         EXPECT_EQ(last["report"]["findings"][0]["id"], "npm-cache");
         EXPECT_NE(read_text(s.data() + "/scans.jsonl"), "") << "the scan history has no line";
       }},
      {"cleanup", "reclaim",
       {{"req", {{"ids", {"npm-cache"}}, {"scopes", {"caches"}}, {"includeExpensive", false}}}},
       [](Session& s) {
         const auto records = s.records();
         ASSERT_EQ(records.size(), 1u) << "no own record";
         EXPECT_EQ(records[0].trigger, "manual");
         ASSERT_EQ(records[0].items.size(), 1u);
         EXPECT_EQ(records[0].items[0].outcome, "done");
         const json last = json::parse(read_text(s.data() + "/last-scan.json"), nullptr, false);
         EXPECT_EQ(last["report"]["findings"], json::array()) << "the last scan still offers what is gone";
       }},
      {"rule run", "run_rule", {{"id", "caches"}},
       [](Session& s) {
         const auto records = s.records();
         ASSERT_EQ(records.size(), 1u) << "no own record";
         EXPECT_EQ(records[0].trigger, "rule");
         const json settings = json::parse(read_text(s.data() + "/settings.json"), nullptr, false);
         EXPECT_GT(settings["rules"][0].value("lastRun", std::int64_t{0}), Session::kOldRun)
             << "the rule's run is not stamped: it would run again at the next start";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    Session s;
    if (!s.x.open()) GTEST_SKIP() << "no X display";
    s.dir.write("cli/scan.json", report().dump());
    s.dir.write("cli/clean.json", clean_document().dump());
    s.dir.write("home/.local/share/dev.sorvane.app/last-scan.json", json{{"report", report()}}.dump());
    auto app = s.start();
    ASSERT_TRUE(app) << s.app_log();
    app->call(c.command, c.args);
    ASSERT_TRUE(s.job_started()) << s.app_log();

    ASSERT_TRUE(s.close_main());
    EXPECT_TRUE(s.main_hidden());
    EXPECT_FALSE(app->status()) << "closing main ended the app in the middle of its " << c.job;
    s.release_job();
    EXPECT_TRUE(exited_with(app->ended(), 0)) << s.app_log();
    c.recorded(s);
  }
}

// The same with the real program, as the trial met it: a rule over three
// package caches whose `npm` waits for the test's word. Closed while `npm`
// waits, the application must not take its `sorvane` child with it: the
// cleanup does every item, its own record holds them all, and History then
// shows that record alone, no "not recorded" run beside it.
TEST(ClosingDuringAJob, ARuleRunOfTheRealProgramDoesEveryItemAndHistoryShowsItsRecord) {
  const char* cli = std::getenv("SORVANE_TEST_CLI");
  if (!cli) GTEST_SKIP() << "SORVANE_TEST_CLI is not set";
  Session s;
  if (!s.x.open()) GTEST_SKIP() << "no X display";
  for (auto& v : s.env) {
    if (v.starts_with("SORVANE_BIN=")) v = std::string("SORVANE_BIN=") + cli;
    if (v.starts_with("PATH=")) v = "PATH=" + s.home + "/t/bin:/usr/bin:/bin";
  }
  s.dir.write_sized("home/.cargo/registry/x/f", 800'000);
  s.dir.write_sized("home/.npm/_cacache/blob", 400'000);
  s.dir.write_sized("home/.gradle/caches/x/f", 100'000);
  const std::string t = s.home + "/t";
  s.dir.script("home/t/bin/npm", "echo $$ > '" + t + "/npm.pid'\n"
                                 "while [ ! -e '" + t + "/release' ]; do sleep 0.05; done\n"
                                 "rm -rf '" + s.home + "/.npm/_cacache/blob'\n");
  auto app = s.start();
  ASSERT_TRUE(app) << s.app_log();
  app->call("run_rule", {{"id", "caches"}});
  ASSERT_TRUE(until([&] { return exists(t + "/npm.pid"); })) << s.app_log();
  ASSERT_TRUE(s.close_main());
  EXPECT_TRUE(s.main_hidden());
  s.dir.write("home/t/release", "");
  EXPECT_TRUE(exited_with(app->ended(), 0)) << s.app_log();

  const auto records = s.records();
  ASSERT_EQ(records.size(), 1u) << "no own record";
  ASSERT_EQ(records[0].items.size(), 3u);
  for (const auto& item : records[0].items) EXPECT_EQ(item.outcome, "done") << item.id << ": " << item.message;
  EXPECT_FALSE(exists(s.home + "/.gradle/caches/x/f")) << "the item after npm was never done";

  // History, as the next start shows it.
  auto next = s.start();
  ASSERT_TRUE(next) << s.app_log();
  next->call("list_actions");
  const auto listed = next->reply("list_actions");
  ASSERT_TRUE(listed && listed->value("ok", false)) << (listed ? listed->dump() : "no reply");
  const json history = json::parse(listed->value("text", ""), nullptr, false);
  ASSERT_EQ(history["records"].size(), 1u) << history.dump(1);
  EXPECT_EQ(history["records"][0]["id"], records[0].id);
  next->call("quit");
  EXPECT_TRUE(exited_with(next->ended(), 0));
}

// Main brought back by a second launch while the job runs: the user wants
// the application, so it stays after the job.
TEST(ClosingDuringAJob, ASecondLaunchMeanwhileKeepsTheAppRunning) {
  Session s;
  if (!s.x.open()) GTEST_SKIP() << "no X display";
  s.dir.write("cli/scan.json", report().dump());
  auto app = s.start();
  ASSERT_TRUE(app) << s.app_log();
  app->call("scan");
  ASSERT_TRUE(s.job_started());
  ASSERT_TRUE(s.close_main());
  ASSERT_TRUE(s.main_hidden());

  RunningApp second(s.env, s.log);
  ASSERT_TRUE(second.started());
  EXPECT_TRUE(exited_with(second.ended(), 0)) << "a second launch hands itself over";
  EXPECT_TRUE(until([&] { return s.x.shown().size() == 1; })) << "main came back";

  s.release_job();
  auto scanned = app->reply("scan");
  ASSERT_TRUE(scanned) << s.app_log();
  EXPECT_TRUE(scanned->value("ok", false)) << scanned->dump();
  app->call("disk_status");
  EXPECT_TRUE(app->reply("disk_status")) << "the app ended after the job";
  EXPECT_FALSE(app->status());
  app->call("quit");
  EXPECT_TRUE(exited_with(app->ended(), 0));
}

// An undo of many Trash entries, cut by no way out: closing main, `quit`
// and SIGTERM each come once the first entry is back, and the application
// ends only after the last one and the record.
TEST(ClosingDuringAJob, AnUndoIsNeverCutBetweenAMoveAndItsDescription) {
  constexpr int kEntries = 20000;
  struct Case {
    const char* way;
    std::function<void(Session&, RunningApp&)> end;
    bool by_sigterm;
  } cases[] = {
      {"closing main", [](Session& s, RunningApp&) { ASSERT_TRUE(s.close_main()); }, false},
      {"quit", [](Session&, RunningApp& app) { app.call("quit"); }, false},
      {"SIGTERM", [](Session&, RunningApp& app) { ::kill(app.pid(), SIGTERM); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    Session s;
    if (!s.x.open()) GTEST_SKIP() << "no X display";
    // One cleanup that moved kEntries files of a folder to the home Trash.
    sorvane::app::state::ActionRecord record;
    record.id = "undo-me";
    record.ts = 1'700'000'000;
    record.trigger = "manual";
    sorvane::app::state::ActionItem item;
    item.id = "build-output";
    item.outcome = "done";
    item.freed_bytes = item.size_bytes = kEntries * 4096ull;
    record.freed_bytes = item.freed_bytes;
    const std::string put_back = s.dir.mkdir("home/projects/out");
    for (int i = 0; i < kEntries; ++i) {
      const std::string name = entry_name(i);
      s.dir.write("home/.local/share/Trash/files/" + name, "");
      s.dir.write("home/.local/share/Trash/info/" + name + ".trashinfo",
                  "[Trash Info]\nPath=" + sorvane::percent_encode_path(put_back + "/" + name) +
                      "\nDeletionDate=2023-11-14T22:13:20\n");
      item.trashed.push_back({put_back + "/" + name, s.trash() + "/files/" + name});
    }
    record.items.push_back(std::move(item));
    std::string line;
    sorvane::app::state::serialize_action_record(record, line);
    s.dir.write("home/.local/share/dev.sorvane.app/actions.jsonl", line + "\n");

    auto app = s.start();
    ASSERT_TRUE(app) << s.app_log();
    app->call("undo", {{"id", "undo-me"}});
    ASSERT_TRUE(until([&] { return exists(put_back + "/e0"); })) << s.app_log();
    ASSERT_FALSE(exists(put_back + "/" + entry_name(kEntries - 1))) << "the undo was over before the test could act";
    c.end(s, *app);

    const auto status = app->ended();
    ASSERT_TRUE(status) << "the app did not end";
    if (c.by_sigterm) {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    } else {
      EXPECT_TRUE(exited_with(status, 0)) << s.app_log();
    }
    std::size_t back = 0;
    for (const auto& e : fs::directory_iterator(put_back)) back += e.is_regular_file();
    EXPECT_EQ(back, static_cast<std::size_t>(kEntries)) << "entries left in the Trash";
    EXPECT_TRUE(fs::is_empty(s.trash() + "/info")) << "descriptions left behind";
    const std::string listed = s.trash_list();
    EXPECT_EQ(listed.substr(0, listed.find('\n')), "")
        << std::count(listed.begin(), listed.end(), '\n') << " entries listed by trash-list";
    const auto records = s.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].undone_at.has_value()) << "the record is not marked undone";
  }
}

}  // namespace

int main(int argc, char** argv) {
  static const std::string self = fs::read_symlink("/proc/self/exe").string();
  g_self = self.c_str();
  if (argc > 1 && std::string(argv[1]) == "--app") run_as_app();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
