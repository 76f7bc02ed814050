// The whole desktop application on the web UI build it ships, in one
// process and one start: the real start-up (settings, state, commands)
// over the real GTK shell, serving the embedded table that the build packed
// from app/ui/dist. Run by run-desktop.sh (virtual X server, private session
// bus, a home of its own) as
//   real_ui_test APP_UI_DIST
// and skipped (77) when that folder holds no built page.
//
// What the pages do is watched from outside the shipped code: a subclass of
// the shell records every command call with its reply and every event sent
// to the pages, and a script added to each window's content manager before
// its first document reports each page load, every content-security-policy
// violation, uncaught error, failed resource and console error of the page.
// The GUI loop runs on the main thread; the tests run on a second thread.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/read_file.h"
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

namespace {

std::string g_dist;

constexpr const char* kProbeHandler = "sorvaneProbe";

// Runs at the start of every top-level document of our scheme, in the
// page's own world, before any of the page's scripts.
constexpr const char* kProbeScript = R"JS((() => {
  const port = window.webkit.messageHandlers.sorvaneProbe;
  const send = (kind, detail) => {
    try { port.postMessage(JSON.stringify({ kind, detail: String(detail) })); } catch (e) { /* page gone */ }
  };
  send('load', location.href);
  document.addEventListener('securitypolicyviolation', (e) =>
    send('csp', `${e.violatedDirective} refused ${e.blockedURI || '(inline)'} in ${e.sourceFile}:${e.lineNumber} ${e.sample}`));
  window.addEventListener('error', (e) => {
    const t = e.target;
    const url = t && t !== window ? (t.src || t.href) : null;
    send('error', url ? `failed to load ${url}` : `${e.message} in ${e.filename}:${e.lineno}`);
  }, true);
  window.addEventListener('unhandledrejection', (e) =>
    send('error', `unhandled rejection: ${(e.reason && e.reason.stack) || e.reason}`));
  for (const level of ['error', 'warn']) {
    const original = console[level];
    console[level] = function (...args) {
      send(level === 'error' ? 'console' : 'warn', args.map((a) => (a && a.stack) || String(a)).join(' '));
      return original.apply(this, args);
    };
  }
})();)JS";

// One thing a page or the application did, in the order it happened.
struct Record {
  std::string window;
  std::string kind;    // from the probe "load", "csp", "error", "console", "warn"; "call", "emit"
  std::string name;    // command or event name
  std::string detail;  // probe text, the call's reply ("v" or "e" + text), the event's payload
};

class Journal {
 public:
  void add(Record r) {
    std::lock_guard lock(mu_);
    records_.push_back(std::move(r));
    cv_.notify_all();
  }
  std::vector<Record> since(size_t mark) {
    std::lock_guard lock(mu_);
    return {records_.begin() + static_cast<std::ptrdiff_t>(std::min(mark, records_.size())), records_.end()};
  }
  size_t mark() {
    std::lock_guard lock(mu_);
    return records_.size();
  }
  // Waits until a record from `mark` on satisfies `match`; the record, or none at the limit.
  std::optional<Record> wait(size_t mark, const std::function<bool(const Record&)>& match,
                             std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    std::optional<Record> found;
    cv_.wait_for(lock, limit, [&] {
      for (size_t i = mark; i < records_.size(); ++i)
        if (match(records_[i])) {
          found = records_[i];
          return true;
        }
      return false;
    });
    return found;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Record> records_;
};

Journal g_journal;

gboolean on_probe(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer label) {
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  json message = text ? json::parse(text, nullptr, false) : json();
  g_free(text);
  if (message.is_object())
    g_journal.add({static_cast<const char*>(label), message.value("kind", ""), "", message.value("detail", "")});
  JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, nothing);
  g_object_unref(nothing);
  return TRUE;
}

// The GTK shell, watched: command calls with their replies, events sent to
// the pages, and the probe in every window before its first page loads.
class WatchedShell : public GtkShell {
 public:
  using GtkShell::GtkShell;

  int run(std::function<void()> setup) override {
    return GtkShell::run([this, setup = std::move(setup)] {
      // The main window exists and its first load is only queued: the probe
      // reaches the page process before any document of ours is created.
      // The popover is made on first use; `probe` it then.
      add_probe("main");
      setup();
      started.set_value();
    });
  }

  void set_command_handler(std::function<void(CommandCall, ReplyFn)> handler) override {
    GtkShell::set_command_handler([handler = std::move(handler)](CommandCall call, ReplyFn reply) {
      std::string window = call.window, command = call.command;
      handler(std::move(call), [window, command, reply = std::move(reply)](CommandReply r) {
        g_journal.add({window, "call", command, (r.ok ? "v" : "e") + r.text});
        reply(std::move(r));
      });
    });
  }

  void emit(const std::string& event, const std::string& payload_json) override {
    g_journal.add({"", "emit", event, payload_json});
    GtkShell::emit(event, payload_json);
  }

  void emit_to(const std::string& label, const std::string& event, const std::string& payload_json) override {
    g_journal.add({label, "emit", event, payload_json});
    GtkShell::emit_to(label, event, payload_json);
  }

  std::promise<void> started;

  // Makes the window when it waits for its first use, and watches it
  // before its page loads. GUI thread only.
  void add_probe(const char* label) {
    auto* view = static_cast<WebKitWebView*>(native_view(label));
    if (!view) return;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    const char* allow[] = {"sorvane://localhost/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(kProbeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-with-reply-received::sorvaneProbe", G_CALLBACK(on_probe),
                     const_cast<char*>(label));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kProbeHandler, nullptr);
  }
};

WatchedShell* g_shell = nullptr;

// Runs `body` as an async function in `window`'s page and returns what it
// returned, as JSON; none when the page failed it or did not answer in time.
std::optional<json> in_page(const std::string& window, const std::string& body,
                            std::chrono::milliseconds limit = 5s) {
  struct Call {
    std::promise<std::optional<json>> done;
  };
  auto* call = new Call;
  auto answer = call->done.get_future();
  std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
  g_shell->run_on_main([window, wrapped, call] {
    auto* view = static_cast<WebKitWebView*>(g_shell->native_view(window));
    if (!view) {
      call->done.set_value(std::nullopt);
      delete call;
      return;
    }
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* call = static_cast<Call*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          std::optional<json> out;
          if (value && jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            out = json::parse(text, nullptr, false);
            g_free(text);
          } else if (value) {
            out = json();  // undefined
          }
          if (value) g_object_unref(value);
          g_clear_error(&error);
          call->done.set_value(std::move(out));
          delete call;
        },
        call);
  });
  // The call object belongs to the GUI thread's callback from here on.
  if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

// Asks `window`'s page until `body` answers true; false at the limit.
bool page_turns_true(const std::string& window, const std::string& body, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (auto r = in_page(window, body, 3s); r && *r == true) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Console warnings are no fault of their own; they only explain one.
std::vector<Record> problems(const std::vector<Record>& records) {
  std::vector<Record> out;
  for (const auto& r : records)
    if (r.kind == "csp" || r.kind == "error" || r.kind == "console") out.push_back(r);
  return out;
}

std::string describe(const std::vector<Record>& records) {
  std::string out;
  for (const auto& r : records)
    out += "\n  [" + r.window + "] " + r.kind + (r.name.empty() ? "" : " " + r.name) + ": " + r.detail;
  return out.empty() ? " (none)" : out;
}

std::vector<Record> calls_of(const std::vector<Record>& records, const std::string& window) {
  std::vector<Record> out;
  for (const auto& r : records)
    if (r.kind == "call" && r.window == window) out.push_back(r);
  return out;
}

auto is_load(const std::string& window) {
  return [window](const Record& r) { return r.kind == "load" && r.window == window; };
}

// What the main page shows, as predicates: the frame of the ready store on
// the application's fresh data (the welcome screen, shown only to a user who
// was not onboarded on real data), or on the example machine (its tag and
// one of its models).
constexpr const char* kRealMainShown = R"JS(
  return document.querySelector('#root > .app.platform-linux') !== null
    && document.querySelector('.welcome') !== null
    && document.querySelector('[title="You\'re looking at example data"]') === null;)JS";
constexpr const char* kExampleMainShown = R"JS(
  return document.querySelector('#root > .app.platform-linux') !== null
    && document.querySelector('.welcome') === null
    && document.querySelector('[title="You\'re looking at example data"]') !== null
    && document.body.innerText.includes('llama3.1:70b');)JS";
constexpr const char* kPopoverShown = "return document.querySelector('#root > .pop') !== null;";

std::string page_text(const std::string& window) {
  auto text = in_page(window, "return document.body.innerText;");
  return text && text->is_string() ? text->get<std::string>() : "(no answer)";
}

// --- the embedded table ---------------------------------------------------

TEST(RealUi, EmbeddedPagesAreTheWebBuildFileForFile) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(g_dist)) {
    if (!entry.is_regular_file()) continue;
    auto bytes = sorvane::fs::read_file(entry.path().string());
    ASSERT_TRUE(bytes) << "cannot read " << entry.path();
    on_disk["/" + fs::relative(entry.path(), g_dist).generic_string()] = *bytes;
  }
  std::map<std::string, std::string> embedded;
  for (const auto& asset : sorvane::app::context::compiled_assets().files) {
    auto bytes = sorvane::app::context::decode(asset);
    ASSERT_TRUE(bytes) << "embedded " << asset.path << " does not decode";
    EXPECT_EQ(bytes->size(), asset.size) << asset.path;
    embedded[asset.path] = *bytes;
  }
  std::set<std::string> missing, extra, differing;
  for (const auto& [path, bytes] : on_disk) {
    auto it = embedded.find(path);
    if (it == embedded.end()) missing.insert(path);
    else if (it->second != bytes) differing.insert(path);
  }
  for (const auto& [path, bytes] : embedded)
    if (!on_disk.count(path)) extra.insert(path);
  EXPECT_TRUE(on_disk.count("/index.html"));
  EXPECT_EQ(missing, std::set<std::string>()) << "in " << g_dist << " but not embedded (rebuild after `make ui`)";
  EXPECT_EQ(extra, std::set<std::string>()) << "embedded but not in " << g_dist;
  EXPECT_EQ(differing, std::set<std::string>()) << "embedded bytes differ from " << g_dist;
}

// --- one start of the application, in order ---------------------------------

TEST(RealUi, StartsOnTheApplicationsDataThroughTheBridge) {
  // The first loads began before this test: everything since start counts.
  EXPECT_TRUE(page_turns_true("main", kRealMainShown, 20s))
      << "step: the main window shows the application's data; it shows:\n" << page_text("main")
      << describe(g_journal.since(0));
  // Nothing of the popover's page before it is first shown: no load, no call.
  auto before_popover = g_journal.since(0);
  EXPECT_EQ(std::count_if(before_popover.begin(), before_popover.end(),
                          [](const Record& r) { return r.window == "popover" && r.kind != "emit"; }),
            0)
      << "step: the popover's page waits for its first show" << describe(before_popover);
  g_shell->run_on_main([] { g_shell->add_probe("popover"); });
  g_shell->show_window("popover");
  EXPECT_TRUE(page_turns_true("popover", kPopoverShown, 20s)) << "step: the popover page renders";
  g_shell->hide_window("popover");

  auto records = g_journal.since(0);
  for (const char* window : {"main", "popover"}) {
    SCOPED_TRACE(window);
    auto loads = std::count_if(records.begin(), records.end(), is_load(window));
    EXPECT_EQ(loads, 1) << "step: one load of each page at start" << describe(records);
    // The page decides its backend first, then loads the application's data.
    auto calls = calls_of(records, window);
    ASSERT_GE(calls.size(), 2u) << "step: example_data, then bootstrap" << describe(records);
    EXPECT_EQ(calls[0].name + " " + calls[0].detail, "example_data vfalse");
    EXPECT_EQ(calls[1].name, "bootstrap");
    ASSERT_EQ(calls[1].detail.substr(0, 1), "v") << calls[1].detail;
    json boot = json::parse(calls[1].detail.substr(1), nullptr, false);
    EXPECT_EQ(boot.value("platform", ""), "linux");
    EXPECT_EQ(boot.value("home", ""), std::getenv("HOME"));
  }
  EXPECT_TRUE(problems(records).empty()) << describe(problems(records));
}

TEST(RealUi, ExampleDataEventReloadsBothPagesOntoTheExampleMachine) {
  size_t mark = g_journal.mark();
  // What the page's own switch does: the application saves the choice and
  // tells every window.
  ASSERT_TRUE(in_page("main", "window.__SORVANE_SHELL__.invoke('set_example_data', {on: true}); return true;"))
      << "step: ask for example data from the main page";
  auto sent = g_journal.wait(
      mark, [](const Record& r) { return r.kind == "emit" && r.name == "sorv://example-data"; }, 10s);
  ASSERT_TRUE(sent) << "step: the application sends sorv://example-data" << describe(g_journal.since(mark));
  EXPECT_EQ(sent->detail, "true");
  for (const char* window : {"main", "popover"})
    ASSERT_TRUE(g_journal.wait(mark, is_load(window), 15s))
        << "step: " << window << " reloads" << describe(g_journal.since(mark));

  EXPECT_TRUE(page_turns_true("main", kExampleMainShown, 20s))
      << "step: the main window shows the example machine; it shows:\n" << page_text("main");
  EXPECT_TRUE(page_turns_true("popover", kPopoverShown, 20s)) << "step: the popover page renders again";

  auto records = g_journal.since(mark);
  for (const char* window : {"main", "popover"}) {
    SCOPED_TRACE(window);
    auto loads = std::count_if(records.begin(), records.end(), is_load(window));
    EXPECT_EQ(loads, 1) << "step: one reload, no loop" << describe(records);
    // After its reload the page asks the mode and, on the example machine,
    // never asks the application for its data.
    std::vector<std::string> after_reload;
    bool reloaded = false;
    for (const auto& r : records) {
      if (r.window != window) continue;
      if (r.kind == "load") reloaded = true;
      else if (reloaded && r.kind == "call") after_reload.push_back(r.name + " " + r.detail);
    }
    ASSERT_FALSE(after_reload.empty()) << "step: the reloaded page asks the mode" << describe(records);
    EXPECT_EQ(after_reload[0], "example_data vtrue");
    for (const auto& call : after_reload) EXPECT_NE(call.rfind("bootstrap", 0), 0u) << call;
  }
  EXPECT_TRUE(problems(records).empty()) << describe(problems(records));
}

// Without this the clean runs above could be a watch gone blind.
TEST(RealUi, TheWatchSeesViolationsAndConsoleErrors) {
  size_t mark = g_journal.mark();
  ASSERT_TRUE(in_page("popover", R"JS(
    const img = document.createElement('img');
    img.src = 'https://example.com/pixel.png';
    document.body.append(img);
    console.error('seen by the watch');
    return true;)JS"));
  auto seen = [&](const char* kind, const char* text) {
    return g_journal.wait(
        mark,
        [&](const Record& r) {
          return r.window == "popover" && r.kind == kind && r.detail.find(text) != std::string::npos;
        },
        10s);
  };
  EXPECT_TRUE(seen("csp", "img-src")) << describe(g_journal.since(mark));
  EXPECT_TRUE(seen("console", "seen by the watch")) << describe(g_journal.since(mark));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: real_ui_test APP_UI_DIST\n");
    return 2;
  }
  g_dist = argv[1];
  if (!std::filesystem::is_regular_file(g_dist + "/index.html")) {
    std::printf("real UI test: %s holds no built page (make ui)\n", g_dist.c_str());
    return 77;
  }
  // The mode comes from the page and the data folder alone.
  unsetenv("SORVANE_EXAMPLE_DATA");

  run_app_then_tests("real UI test", g_shell);
}
