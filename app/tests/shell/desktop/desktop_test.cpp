// The real shell on the fixture pages, in one process: run by
// run-desktop.sh under a virtual X server (with a window manager) and a
// private session bus with mock notification, portal and file-manager
// services. The GUI loop runs on the main thread; the tests run on a
// second thread and reach the pages through events and the command bridge,
// the way the application does.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <map>
#include <thread>

#include "context/app_context.h"
#include "file_manager.h"
#include "gtk_shell.h"

using namespace std::chrono_literals;
using nlohmann::json;
using sorvane::app::CommandReply;
using sorvane::app::shell::GtkShell;

namespace {

// Drives a live GTK shell from a second thread and checks what its windows, pages, tray, dialogs
// and D-Bus peers report back. A test sends a page an event that carries an action and a tag; the
// page answers with the `report` command, and handle() files the answer in g_mail, where the
// waiting test takes it. main() installs the handlers before the loop starts and runs the tests
// only after both pages have reported "ready". One shell, one mailbox and one set of counters
// serve the whole run, so a test that resizes a window or switches the colour scheme puts it back
// for the next.
GtkShell* g_shell = nullptr;
// Raised by the handlers that main() installs and read on the test thread, hence atomic. The tests
// compare both counters with exactly 1, so nothing else in the run may set off these handlers.
std::atomic<int> g_second_launches{0};
std::atomic<int> g_tray_choices{0};
// Kept so that SecondLaunchHandsOverAndExitsZero can start this same program again.
std::string g_argv0;

// Reports from the pages, by window and tag.
struct Mailbox {
  std::mutex mu;
  std::condition_variable cv;
  // A queue for each (window, tag) pair: "ready" comes again with a reload, and a second report
  // must not overwrite one that nobody has taken yet.
  std::map<std::pair<std::string, std::string>, std::deque<json>> items;

  void put(const std::string& window, const std::string& what, json data) {
    std::lock_guard lock(mu);
    items[{window, what}].push_back(std::move(data));
    // Waiters for different keys share this one condition variable, so waking just one could pick
    // a thread whose own queue is still empty.
    cv.notify_all();
  }
  // Removes the oldest report for the key and returns it, so one report satisfies one call. Gives
  // nullopt when none comes within `wait`.
  std::optional<json> take(const std::string& window, const std::string& what, std::chrono::milliseconds wait = 15s) {
    std::unique_lock lock(mu);
    // The reference stays good while the wait releases the lock: inserting into a std::map does
    // not move its other elements, and no entry is ever erased.
    auto& q = items[{window, what}];
    if (!cv.wait_for(lock, wait, [&] { return !q.empty(); })) return std::nullopt;
    json out = std::move(q.front());
    q.pop_front();
    return out;
  }
} g_mail;

// Makes each request's tag unique, such as "state#7", so a report that comes after its request
// timed out cannot answer a later one. A plain int will do because only the test thread makes
// tags.
int g_tag = 0;

// The popover as the shell had it once the main page was up, before
// anything asked for the popover.
struct {
  bool known = false;
  // Starts as true, the failing value, so the test cannot pass on a snapshot that was never taken.
  bool made = true;
  std::optional<bool> visible;
} g_popover_at_start;

// Asks the page in `window` to do `action` and waits for its report.
json page(const std::string& window, const std::string& action, json arg = json::object()) {
  std::string tag = action + "#" + std::to_string(++g_tag);
  g_shell->emit_to(window, "test://do", json{{"action", action}, {"arg", arg}, {"tag", tag}}.dump());
  auto r = g_mail.take(window, tag);
  EXPECT_TRUE(r.has_value()) << "no report for " << tag << " from " << window;
  return r.value_or(json());
}

// Polls every 50 ms. The predicate is tried once more after the limit, which matters when a single
// try is slow: one that calls page() can outlast the whole limit by itself.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return pred();
}

// The calls a dbusmock service recorded: (method, args as text).
std::vector<std::pair<std::string, std::string>> mock_calls(const char* name, const char* path) {
  std::vector<std::pair<std::string, std::string>> out;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return out;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, "org.freedesktop.DBus.Mock", "GetCalls", nullptr,
                                                G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                nullptr);
  if (reply) {
    GVariantIter* calls = nullptr;
    g_variant_get(reply, "(a(tsav))", &calls);
    guint64 when;
    const char* method;
    GVariantIter* args;
    // `&s` borrows the method name from the reply, so it is copied into `out` before the reply is
    // released. The argument iterator is new on each turn and has to be freed each time.
    while (g_variant_iter_next(calls, "(t&sav)", &when, &method, &args)) {
      std::string text;
      GVariant* arg;
      while ((arg = g_variant_iter_next_value(args))) {
        // Each element of the array is itself a variant. It is unwrapped before printing, or the
        // text would have angle brackets around every argument.
        GVariant* inner = g_variant_get_variant(arg);
        char* printed = g_variant_print(inner, FALSE);
        text += std::string(printed) + ";";
        g_free(printed);
        g_variant_unref(inner);
        g_variant_unref(arg);
      }
      g_variant_iter_free(args);
      out.emplace_back(method, text);
    }
    g_variant_iter_free(calls);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return out;
}

// Has the portal mock send SettingChanged as if the user had switched the desktop's scheme. The
// tests below use 1 for dark and 2 for light.
void set_portal_scheme(uint32_t value) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // A fatal assertion in a helper returns from the helper only; the calling test goes on.
  ASSERT_NE(bus, nullptr);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&args, "v", g_variant_new_string("org.freedesktop.appearance"));
  g_variant_builder_add(&args, "v", g_variant_new_string("color-scheme"));
  // Wrapped twice on purpose: the mock takes a list of variants, and the signal's third argument
  // (the last letter of "ssv") is a variant in its own right.
  g_variant_builder_add(&args, "v", g_variant_new_variant(g_variant_new_uint32(value)));
  GError* error = nullptr;
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Mock",
      "EmitSignal", g_variant_new("(sssav)", "org.freedesktop.portal.Settings", "SettingChanged", "ssv", &args),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  EXPECT_NE(r, nullptr) << (error ? error->message : "");
  if (r) g_variant_unref(r);
  g_clear_error(&error);
  g_object_unref(bus);
}

class Desktop : public ::testing::Test {
 protected:
  static std::string temp_dir() {
    std::string t = std::filesystem::temp_directory_path() / "sorvane-desktop-XXXXXX";
    // mkdtemp writes the real name over the X's in `t`, so `t` is returned after the call. An
    // empty string means that no folder was made.
    return mkdtemp(t.data()) ? t : std::string();
  }
};

// Reads the snapshot and not the shell: main() has shown the popover once by now, so its window
// exists when any test runs.
TEST_F(Desktop, PopoverIsMadeOnFirstUse) {
  EXPECT_TRUE(g_popover_at_start.known);
  EXPECT_FALSE(g_popover_at_start.made) << "the popover's window and page were made at start";
  EXPECT_EQ(g_popover_at_start.visible, std::optional<bool>(false));
}

TEST_F(Desktop, WindowsFollowTheirDefinitions) {
  auto main = g_shell->window_facts("main");
  ASSERT_TRUE(main.exists);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.decorated);
  EXPECT_FALSE(main.skip_taskbar);
  EXPECT_EQ(main.title, "sorvane");
  EXPECT_EQ(main.uri, "sorvane://localhost/index.html");
  // Polled because the window manager settles the size some time after the window is shown.
  EXPECT_TRUE(eventually([] {
    auto f = g_shell->window_facts("main");
    return f.width == 1280 && f.height == 840;
  })) << g_shell->window_facts("main").width << "x" << g_shell->window_facts("main").height;

  // The window manager holds the main window to its minimum size.
  auto* win = static_cast<GtkWindow*>(g_shell->native_window("main"));
  // GTK calls belong on the GUI thread, so the resize is posted there from the test thread.
  g_shell->run_on_main([win] { gtk_window_resize(win, 400, 300); });
  // A fixed pause and not a poll: the old 1280x840 already meets the checks below, so a poll would
  // pass before the resize had been handled.
  std::this_thread::sleep_for(500ms);
  auto shrunk = g_shell->window_facts("main");
  EXPECT_GE(shrunk.width, 1000);
  EXPECT_GE(shrunk.height, 660);
  g_shell->run_on_main([win] { gtk_window_resize(win, 1280, 840); });

  auto pop = g_shell->window_facts("popover");
  ASSERT_TRUE(pop.exists);
  EXPECT_FALSE(pop.visible);
  EXPECT_FALSE(pop.resizable);
  EXPECT_FALSE(pop.decorated);
  EXPECT_TRUE(pop.skip_taskbar);
  EXPECT_EQ(pop.uri, "sorvane://localhost/index.html#popover");
  g_shell->show_window("popover");
  EXPECT_TRUE(eventually([] {
    auto f = g_shell->window_facts("popover");
    return f.visible && f.keep_above && f.width == 380 && f.height == 580;
  }));
  auto monitor = g_shell->window_monitor("popover");
  auto outer = g_shell->window_outer_size("popover");
  ASSERT_TRUE(monitor && outer);
  // Puts the popover's right edge on the monitor's right edge. On a monitor at x 0 that is 1920
  // wide, an outer width of 380 gives x = 1540.
  EXPECT_FALSE(g_shell->move_window("popover", monitor->x + monitor->width - outer->width, monitor->y));
  EXPECT_EQ(g_shell->is_window_visible("popover"), std::optional<bool>(true));
  g_shell->hide_window("popover");
  EXPECT_EQ(g_shell->is_window_visible("popover"), std::optional<bool>(false));
  EXPECT_FALSE(g_shell->has_window("other"));
}

TEST_F(Desktop, PagesRunUnderThePolicyAndNothingRemoteLoads) {
  json state = page("main", "state");
  // Read before the attack below, which adds violations of its own to the page's list.
  EXPECT_EQ(state["violations"], json::array()) << state.dump();
  EXPECT_EQ(state["hash"], "");
  EXPECT_FALSE(state["nonce"].get<std::string>().empty());
  // The nonce'd inline style applied.
  EXPECT_TRUE(state["background"] == "rgb(17, 13, 26)" || state["background"] == "rgb(246, 243, 250)")
      << state["background"];
  EXPECT_EQ(page("popover", "state")["hash"], "#popover");

  json attack = page("main", "attack");
  EXPECT_FALSE(attack["inlineRan"].get<bool>());
  EXPECT_EQ(attack["image"], "refused");
  EXPECT_EQ(attack["font"], "refused");
  EXPECT_EQ(attack["fetch"], "refused");
  // A set, because neither the order of the violations nor a directive reported twice matters
  // here.
  std::set<std::string> directives;
  for (const auto& v : attack["violations"]) directives.insert(v["directive"].get<std::string>());
  for (const char* d : {"script-src-elem", "img-src", "font-src", "connect-src"})
    EXPECT_TRUE(directives.count(d)) << d << " in " << attack["violations"].dump();

  // Every load of the page gets a nonce of its own.
  auto* view = static_cast<WebKitWebView*>(g_shell->native_view("main"));
  g_shell->run_on_main([view] { webkit_web_view_reload(view); });
  // main() took the first "ready" before the tests began, so this one belongs to the reload.
  // Without the wait, the next request could reach the old page.
  ASSERT_TRUE(g_mail.take("main", "ready").has_value());
  json again = page("main", "state");
  EXPECT_NE(again["nonce"], state["nonce"]);
  // The list is empty again although the attack filled it, which shows that the answer comes from
  // the newly loaded page.
  EXPECT_EQ(again["violations"], json::array());
}

TEST_F(Desktop, LeavingOurSchemeIsRefused) {
  json r = page("main", "leave", {{"url", "https://example.com/"}});
  EXPECT_FALSE(r["opened"].get<bool>());
  EXPECT_EQ(r["href"], "sorvane://localhost/index.html");
  // The page's own address and the shell's are both checked, so a navigation seen by only one side
  // would still fail.
  EXPECT_EQ(g_shell->window_facts("main").uri, "sorvane://localhost/index.html");
}

TEST_F(Desktop, InvokeAnswersWithValuesOrErrorTexts) {
  json r = page("main", "invokeErrors");
  EXPECT_EQ(r["no_such_command"]["error"], "Command no_such_command not found");
  EXPECT_EQ(r["plugin:opener|open_path"]["error"], "Command plugin:opener|open_path not allowed by ACL");
  EXPECT_EQ(r["plugin:process|exit"]["error"], "Command plugin:process|exit not allowed by ACL");
  EXPECT_EQ(r["plugin:event|emit"]["error"], "Command plugin:event|emit not found");
  EXPECT_EQ(r["plugin:opener|open_url"]["error"], "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(r["fails"]["error"], "it failed");
  EXPECT_EQ(r["deep"]["ok"], "emalformed command message");  // the raw reply: an error text

  // Replies arrive when the application gives them, not in call order.
  json order = page("popover", "outOfOrder");
  // handle() holds "slow" back for 400 ms and answers "fast" at once, so n 2 comes before n 1. The
  // window name shows that each call was credited to the page that made it.
  EXPECT_EQ(order, json::parse(R"([["fast",{"n":2,"window":"popover"}],["slow",{"n":1,"window":"popover"}]])"));
}

TEST_F(Desktop, EventsArriveInOrderAsData) {
  // page() returns only when the page has reported, so the listeners are in place before the first
  // event is sent.
  page("main", "listen", {{"event", "test://seq"}});
  page("popover", "listen", {{"event", "test://seq"}});
  page("main", "listenThenUnlisten", {{"event", "test://late"}});
  // A script end tag, both kinds of quote, a line separator and a template literal: text that
  // would break or run if the payload were pasted into script source and not passed as data.
  const std::string tricky = R"({"text":"</script><img src=x onerror=alert(1)>'\"\u2028`${x}`"})";
  // Emits from a thread that is neither the GUI thread nor the test thread. The single sender
  // fixes the order that is checked below.
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) g_shell->emit("test://seq", json{{"n", i}}.dump());
    g_shell->emit_to("main", "test://seq", tricky);
    g_shell->emit("test://late", "null");
  });
  worker.join();
  json main_state, pop_state;
  ASSERT_TRUE(eventually([&] {
    main_state = page("main", "state");
    // 200 broadcasts and one event for main alone. The count must match exactly, so an event
    // delivered twice (202) fails as surely as a lost one.
    return main_state["received"]["test://seq"].size() == 201;
  })) << main_state["received"]["test://seq"].size();
  const json& seq = main_state["received"]["test://seq"];
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(seq[i]["payload"]["n"], i);
    EXPECT_EQ(seq[i]["event"], "test://seq");
  }
  EXPECT_EQ(seq[200]["payload"], json::parse(tricky));
  // This event was emitted before the state was asked for, so with delivery in order an empty list
  // means that the unlisten held, not that the event is still on its way.
  EXPECT_EQ(main_state["received"]["test://late"], json::array());
  pop_state = page("popover", "state");
  // One fewer than in main: the event sent with emit_to did not reach this page.
  EXPECT_EQ(pop_state["received"]["test://seq"].size(), 200u);
}

void set_notification_capabilities(const char* caps) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  // The mock runs this as Python and returns what `ret` holds, so `caps` must be a Python list
  // literal.
  std::string code = std::string("ret = ") + caps;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock",
      "AddMethod", g_variant_new("(sssss)", "org.freedesktop.Notifications", "GetCapabilities", "", "as", code.c_str()),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  g_object_unref(bus);
  // Comes after the mock has changed, so that the next notification is shaped by the new list and
  // not by what an earlier one learned.
  sorvane::app::shell::forget_notification_capabilities();
}

// Waits until the mock's log holds more than `before` calls and ends with Notify, then returns
// that call's arguments; empty if the log never grew past `before`.
std::string last_notify_call(size_t before) {
  std::vector<std::pair<std::string, std::string>> calls;
  eventually([&] {
    calls = mock_calls("org.freedesktop.Notifications", "/org/freedesktop/Notifications");
    return !calls.empty() && calls.back().first == "Notify" && calls.size() > before;
  });
  return calls.empty() || calls.size() <= before ? std::string() : calls.back().second;
}

TEST_F(Desktop, NotificationBodiesAreTextUnderTheAppsEntry) {
  // A server that reads markup gets the body escaped; one that does not gets
  // it as it is, or it would show "&apos;" and "&lt;".
  struct Case {
    const char* capabilities;
    // The body as GVariant prints it: in single quotes, or in double quotes when the text itself
    // has an apostrophe. The escaped body has none left, which is why the two cases are quoted
    // differently.
    const char* shown;
  };
  const Case cases[] = {
      {"['body', 'body-markup', 'icon-static']", "'rule &lt;b&gt;&amp;&lt;/b&gt; a&lt;b.txt didn&apos;t'"},
      {"['body', 'icon-static']", "\"rule <b>&</b> a<b.txt didn't\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities);
    set_notification_capabilities(c.capabilities);
    const size_t before = mock_calls("org.freedesktop.Notifications", "/org/freedesktop/Notifications").size();
    g_shell->notify("sorvane", "rule <b>&</b> a<b.txt didn't");
    // Asks for two new calls, since the shell has to query the capabilities again before it
    // notifies. With 4 calls logged before, the log must reach 6.
    const std::string call = last_notify_call(before + 1);
    EXPECT_NE(call.find("'sorvane';"), std::string::npos) << call;
    EXPECT_NE(call.find(c.shown), std::string::npos) << call;
    EXPECT_NE(call.find("'desktop-entry': <'dev.sorvane.app'>"), std::string::npos) << call;
  }
}

// Each change goes from the portal through the desktop side to the page, so it is polled for. The
// last step returns to dark, the scheme the mock started with.
TEST_F(Desktop, PagesFollowTheDesktopColourScheme) {
  // The portal mock starts with "prefer dark".
  EXPECT_TRUE(eventually([] { return page("main", "state")["dark"] == true; }));
  set_portal_scheme(2);
  EXPECT_TRUE(eventually([] { return page("main", "state")["dark"] == false; }));
  EXPECT_EQ(page("main", "state")["background"], "rgb(246, 243, 250)");
  set_portal_scheme(1);
  EXPECT_TRUE(eventually([] { return page("main", "state")["dark"] == true; }));
}

TEST_F(Desktop, RevealShowsTheItemInTheFileManager) {
  json r = page("main", "invoke", {{"cmd", "plugin:opener|reveal_item_in_dir"},
                                   {"args", {{"paths", {"/tmp/a b/#c.txt"}}}}});
  EXPECT_TRUE(r.contains("ok")) << r.dump();
  auto calls = mock_calls("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().first, "ShowItems");
  // The space and the `#` have to be escaped; a bare `#` would begin a fragment and cut the file
  // name off. The empty string is the call's second argument.
  EXPECT_EQ(calls.back().second, "['file:///tmp/a%20b/%23c.txt'];'';");
  // A byte that is not valid UTF-8 is escaped as it stands, so file names in other encodings keep
  // their exact bytes.
  EXPECT_EQ(sorvane::app::shell::file_uri("/tmp/x\xff y"), "file:///tmp/x%FF%20y");
}

TEST_F(Desktop, SaveDialogAnswersThePathOrNull) {
  std::string dir = temp_dir();
  // Finds the visible file chooser and runs `act` on it on the GUI thread.
  auto with_dialog = [&](std::function<void(GtkWidget*)> act) {
    // The dialog may not be up yet, so the search is repeated. Each try waits for the GUI thread
    // to finish, which keeps the captured references alive and makes what `act` wrote visible
    // here.
    return eventually([&] {
      std::promise<bool> found;
      g_shell->run_on_main([&] {
        GList* tops = gtk_window_list_toplevels();
        bool hit = false;
        for (GList* l = tops; l && !hit; l = l->next)
          if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            act(GTK_WIDGET(l->data));
            hit = true;
          }
        // Frees the list alone; the windows in it still belong to GTK.
        g_list_free(tops);
        found.set_value(hit);
      });
      return found.get_future().get();
    });
  };
  // The folder the chooser opened in, once it has one.
  auto opened_in = [&] {
    std::string shown;
    // A visible chooser may not have a folder yet. That gives an empty string and another try.
    eventually([&] {
      with_dialog([&](GtkWidget* d) {
        char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(d));
        shown = folder ? folder : "";
        g_free(folder);
      });
      return !shown.empty();
    });
    return shown;
  };
  auto answer = [&](bool accept) {
    ASSERT_TRUE(with_dialog([&](GtkWidget* d) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), dir.c_str());
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), "card.png");
    }));
    // The chooser loads the folder before it accepts a name in it.
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(with_dialog([&](GtkWidget* d) {
      GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
      // Presses the real button as a user would; the response is sent directly only when the
      // dialog has no widget for it.
      if (button) gtk_button_clicked(GTK_BUTTON(button));
      else gtk_dialog_response(GTK_DIALOG(d), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    }));
  };
  // A bare file name opens in the desktop's Pictures folder.
  const std::string pictures = dir + "/Pictures";
  std::filesystem::create_directories(pictures);
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  {
    std::filesystem::create_directories(config);
    std::ofstream dirs(std::string(config) + "/user-dirs.dirs");
    dirs << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
  }
  std::promise<void> reloaded;
  g_shell->run_on_main([&] {
    // GLib caches the special folders, so the file just written would go unseen without this. The
    // test waits for the reload before it opens a dialog.
    g_reload_user_special_dirs_cache();
    reloaded.set_value();
  });
  reloaded.get_future().wait();
  json save_args = {{"options", {{"defaultPath", "year.png"},
                                 {"filters", {{{"name", "PNG image"}, {"extensions", {"png"}}}}}}}};
  std::string tag = "dialog#" + std::to_string(++g_tag);
  // Sent by hand and not with page(): the report comes only once the dialog is answered, and
  // page() would block the very thread that has to press the button.
  g_shell->emit_to("main", "test://do",
                   json{{"action", "invoke"}, {"arg", {{"cmd", "plugin:dialog|save"}, {"args", save_args}}}, {"tag", tag}}
                       .dump());
  EXPECT_EQ(opened_in(), pictures);
  answer(true);
  auto r = g_mail.take("main", tag);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)["ok"], dir + "/card.png");
  // Asking for another path is refused and does not use up the real choice, as the next line
  // shows.
  EXPECT_FALSE(g_shell->take_save_dialog_choice(dir + "/other.png"));
  EXPECT_TRUE(g_shell->take_save_dialog_choice(dir + "/card.png"));
  EXPECT_FALSE(g_shell->take_save_dialog_choice(dir + "/card.png"));  // used up

  tag = "dialog#" + std::to_string(++g_tag);
  g_shell->emit_to("main", "test://do",
                   json{{"action", "invoke"}, {"arg", {{"cmd", "plugin:dialog|save"}, {"args", save_args}}}, {"tag", tag}}
                       .dump());
  answer(false);
  r = g_mail.take("main", tag);
  ASSERT_TRUE(r.has_value());
  // Cancelling is an ordinary answer with a null value, not an error.
  EXPECT_EQ((*r)["ok"], nullptr);
  // The entry must go together with the folder it names, or the configuration would point at a
  // folder that no longer exists.
  std::filesystem::remove(std::string(config) + "/user-dirs.dirs");
  std::filesystem::remove_all(dir);
}

TEST_F(Desktop, ClipboardTakesThePagesImage) {
  json r = page("main", "clipboard");
  EXPECT_TRUE(r.contains("ok")) << r.dump();
  std::promise<std::pair<int, int>> size;
  g_shell->run_on_main([&] {
    // Waits for the clipboard's owner while running the main loop, so it belongs on the GUI
    // thread. The pixbuf is the caller's to release; no image is reported as 0 by 0.
    GdkPixbuf* pb = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    size.set_value(pb ? std::make_pair(gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb)) : std::make_pair(0, 0));
    if (pb) g_object_unref(pb);
  });
  // Width and height differ, so a swapped pair would be noticed.
  EXPECT_EQ(size.get_future().get(), std::make_pair(3, 2));
}

TEST_F(Desktop, TrayCarriesMenuLabelAndTitle) {
  sorvane::app::TraySpec spec;
  spec.id = "main";
  auto icon = sorvane::app::context::draw_window_icon();
  spec.icon_width = icon.width;
  spec.icon_height = icon.height;
  spec.icon_rgba = icon.rgba;
  spec.menu = {{"status", "Disk status…"}, sorvane::app::TrayMenuItem::separator(), {"quit", "Quit sorvane"}};
  auto error = g_shell->create_tray(spec);
  ASSERT_FALSE(error) << *error;
  EXPECT_TRUE(g_shell->has_tray());
  g_shell->set_tray_title("73%");
  g_shell->set_tray_tooltip("sorvane · 250.0 GB free");
  EXPECT_EQ(g_shell->tray_texts(), std::make_pair(std::string("73%"), std::string("sorvane · 250.0 GB free")));
  g_shell->activate_tray_item("status");
  // Read without polling, so the menu handler must have run by the time activate_tray_item
  // returns.
  EXPECT_EQ(g_tray_choices.load(), 1);
}

TEST_F(Desktop, SecondLaunchHandsOverAndExitsZero) {
  std::string cmd = g_argv0 + " --second-instance";
  // Blocks until the second process has ended. It exits with 3 if its set-up callback runs, which
  // happens when it becomes the primary instance.
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Polled, because the first instance may handle the message after the second has already gone.
  EXPECT_TRUE(eventually([] { return g_second_launches.load() == 1; }));
}

// The application's side of the command bridge: it files reports for the tests, and answers the
// few other commands early, late or with an error.
void handle(sorvane::app::CommandCall call, sorvane::app::ReplyFn reply) {
  if (call.command == "report") {
    g_mail.put(call.window, call.args.value("what", ""), call.args.value("data", json()));
    reply(CommandReply::empty());
  } else if (call.command == "slow" || call.command == "fast") {
    json value = {{"n", call.args["n"]}, {"window", call.window}};
    auto delay = call.command == "slow" ? 400ms : 0ms;
    // A thread of its own, so that the delay does not hold up the caller. It outlives this
    // function, so everything it needs is captured by value.
    std::thread([reply, value, delay] {
      std::this_thread::sleep_for(delay);
      reply(CommandReply::value(value.dump()));
    }).detach();
  } else if (call.command == "fails") {
    reply(CommandReply::error("it failed"));
  } else {
    reply(CommandReply::error("Command " + call.command + " not found"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_argv0 = argv[0];
  auto ctx = sorvane::app::context::build_context(sorvane::app::context::compiled_assets());
  GtkShell shell(std::move(ctx));
  if (argc > 1 && std::string(argv[1]) == "--second-instance") {
    // Becoming the primary instance here would be the fault under test.
    return shell.run([&] { shell.exit(3); });
  }
  ::testing::InitGoogleTest(&argc, argv);
  g_shell = &shell;
  // The handlers are set before run(), since a page may send its first report as soon as the loop
  // turns.
  shell.set_command_handler(handle);
  shell.set_second_launch_handler([] { ++g_second_launches; });
  shell.set_tray_menu_handler([](const std::string& id) {
    if (id == "status") ++g_tray_choices;
  });
  // Declared outside the callback because the thread outlives it and is joined after the loop has
  // ended.
  std::thread tests;
  int rc = shell.run([&] {
    // The set-up callback has to return for the loop to go on, so the waiting and the tests cannot
    // happen inside it.
    tests = std::thread([&] {
      bool ready = g_mail.take("main", "ready", 60s).has_value();
      if (ready) {
        // Taken before show_window below, the call that makes the popover.
        g_popover_at_start.known = shell.has_window("popover");
        g_popover_at_start.made = shell.window_facts("popover").exists;
        g_popover_at_start.visible = shell.is_window_visible("popover");
        // The popover's page loads when first shown; the tests below talk to it.
        shell.show_window("popover");
        shell.hide_window("popover");
        ready = g_mail.take("popover", "ready", 60s).has_value();
      }
      // RUN_ALL_TESTS gives 0 or 1, so 2 tells a run whose pages never came up from one with
      // failed tests.
      int result = ready ? RUN_ALL_TESTS() : 2;
      if (!ready) std::fprintf(stderr, "desktop tests: the fixture pages never reported ready\n");
      shell.exit(result);
    });
  });
  // The thread uses `shell` by reference, so it has to end before `shell` is destroyed on return.
  tests.join();
  return rc;
}
