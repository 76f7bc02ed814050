#pragma once
// The Shell on GTK 3 and WebKitGTK 4.1.
//
// One GtkApplication "dev.sorvane.app" (a second launch is handed to the
// running instance), one window with a webview per window definition of the
// context, pages served from the "sorvane" URI scheme under the context's
// policy, the command bridge into our scheme's top frames, the permission
// check on every module call, the tray (an app-indicator library loaded at
// run time), notifications, the opener, the save dialog, the clipboard, the
// updater and restart, and the desktop's colour scheme followed live.
//
// No GTK type appears here: the application builds against this header
// without GTK's include paths.

#include <memory>

#include "context/app_context.h"
#include "shell.h"

namespace sorvane::app::shell {

// What a window is, as the desktop sees it; for tests.
struct WindowFacts {
  bool exists = false;
  bool visible = false;
  bool resizable = false;
  bool decorated = false;
  bool keep_above = false;
  bool skip_taskbar = false;
  int width = 0, height = 0;  // current size
  std::string title;
  std::string uri;            // the webview's current page
};

// The notification server's capabilities are asked once per process; a test
// that swaps the server's answer has them asked again.
void forget_notification_capabilities();

class GtkShell : public Shell {
 public:
  explicit GtkShell(context::AppContext ctx);
  ~GtkShell() override;

  int run(std::function<void()> setup) override;
  void exit(int code) override;
  // Asked once when this process becomes the primary instance, before any
  // window exists: false ends `run` with 0 at once. Without a session bus
  // every launch is primary, so this is where a second one finds out.
  void set_primary_claim(std::function<bool()> claim);
  void set_command_handler(std::function<void(CommandCall, ReplyFn)> handler) override;
  void set_window_event_handler(WindowEventFn handler) override;
  void set_second_launch_handler(std::function<void()> handler) override;
  void set_tray_menu_handler(std::function<void(const std::string&)> handler) override;
  void set_tray_icon_handler(std::function<void(const TrayIconEvent&)> handler) override;
  void run_on_main(std::function<void()> fn) override;
  void emit(const std::string& event, const std::string& payload_json) override;
  void emit_to(const std::string& label, const std::string& event,
               const std::string& payload_json) override;
  bool has_window(const std::string& label) override;
  void show_window(const std::string& label) override;
  void hide_window(const std::string& label) override;
  void unminimize_window(const std::string& label) override;
  void focus_window(const std::string& label) override;
  std::optional<bool> is_window_visible(const std::string& label) override;
  std::optional<Rect> window_monitor(const std::string& label) override;
  std::optional<Size> window_outer_size(const std::string& label) override;
  ShellError move_window(const std::string& label, int x, int y) override;
  ShellError create_tray(const TraySpec& spec) override;
  bool has_tray() override;
  bool has_tray_host() override;
  void set_tray_title(const std::string& title) override;
  void set_tray_tooltip(const std::string& tooltip) override;
  void notify(const std::string& title, const std::string& body) override;
  ShellError open_url(const std::string& url) override;
  bool take_save_dialog_choice(const std::string& path) override;

  // For tests; a window not made yet has `exists` false.
  WindowFacts window_facts(const std::string& label);
  // The GtkWindow and the WebKitWebView of a window, or null.
  void* native_window(const std::string& label);
  void* native_view(const std::string& label);
  // Activates the tray menu item as a click on it would.
  void activate_tray_item(const std::string& item_id);
  // The tray's label and title as last set ("" without a tray).
  std::pair<std::string, std::string> tray_texts();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sorvane::app::shell
