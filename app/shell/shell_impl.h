#pragma once
// The GTK shell's inside, shared by its files: the application, the windows
// with their webviews, the GUI-thread task queue, the pages' event
// listeners and the handlers the application registered. Everything here is
// touched on the GUI thread only, except the task queue (its own lock) and
// the handler slots (set before the loop runs).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "gtk_shell.h"
#include "tray.h"

namespace sorvane::app::shell {

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
};

struct Listener {
  int64_t id;       // the event id the page got from listen
  int64_t handler;  // the page's callback id
};

struct GtkShell::Impl {
  explicit Impl(context::AppContext c) : ctx(std::move(c)), gui_thread(std::this_thread::get_id()) {}

  context::AppContext ctx;
  std::thread::id gui_thread;
  GtkApplication* app = nullptr;
  WebKitWebContext* web = nullptr;
  bool activated = false;
  int exit_code = 0;
  std::function<void()> setup;
  std::function<bool()> primary_claim;

  std::map<std::string, ShellWindow> windows;
  std::set<std::string> ever_made;  // labels: a window closed for good is not made again
  // label -> event name -> listeners, in the order they were added
  std::map<std::string, std::map<std::string, std::vector<Listener>>> listeners;
  int64_t next_listener = 1;
  std::optional<std::string> save_choice;  // the dialog's last answer, until used
  std::mutex save_mu;
  Tray tray;

  std::function<void(CommandCall, ReplyFn)> command_handler;
  WindowEventFn window_handler;
  std::function<void()> second_launch_handler;
  std::function<void(const std::string&)> tray_menu_handler;
  std::function<void(const TrayIconEvent&)> tray_icon_handler;

  // --- GUI-thread queue ---
  std::mutex queue_mu;
  std::deque<std::function<void()>> queue;
  bool drain_scheduled = false;

  bool on_gui_thread() const { return std::this_thread::get_id() == gui_thread; }
  // Queues `fn` for the GUI thread, behind everything queued before it.
  void post(std::function<void()> fn);
  // Runs `fn` on the GUI thread and returns its result, waiting when called
  // from another thread.
  template <class F>
  auto on_main(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    if (on_gui_thread()) return fn();
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto result = task->get_future();
    post([task] { (*task)(); });
    return result.get();
  }

  ShellWindow* find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  // The window made on first use that is not made yet; null otherwise.
  const context::WindowDefinition* deferred(const std::string& label) const;
  // The window, made now when it waited for its first use.
  ShellWindow* need(const std::string& label);

  void activate();
  void create_windows();
  void create_window(const context::WindowDefinition& def);

  // Bridge (bridge.cpp).
  void install_bridge(ShellWindow& w);
  void dispatch_event(const std::string* target, const std::string& event, const std::string& payload);
  void call_page_callback(WebKitWebView* view, int64_t handler, const std::string& message_json);

  // Module operations (modules.cpp); `reply` answers the page.
  void run_module_command(const std::string& label, const std::string& command,
                          const nlohmann::json& args, const std::vector<context::CommandGrant>& grants,
                          ReplyFn reply);
};

// Refuses off-scheme navigation and new windows; forgets a page's listeners
// when a new document replaces it (bridge.cpp).
void connect_view_guards(WebKitWebView* view, GtkShell::Impl* impl);

// The URI scheme of the embedded pages (page_scheme.cpp).
void register_page_scheme(WebKitWebContext* web, GtkShell::Impl* impl);
inline constexpr const char* kPageScheme = "sorvane";
inline constexpr const char* kPageOrigin = "sorvane://localhost";

// Whether a tray host shows tray icons now (tray_host.cpp).
bool tray_host_present();

// Notifications and the desktop's colour scheme (desktop_bus.cpp).
void send_notification(const std::string& title, const std::string& body);
void follow_color_scheme();

}  // namespace sorvane::app::shell
