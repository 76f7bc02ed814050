#pragma once
// A recording Shell for unit tests: no display, no event loop. It keeps what
// the application asked of it (window operations, events, notifications,
// tray changes, opened URLs) so a test checks what was asked instead of
// what a desktop did, and it lets a test play the pages' side by calling
// commands and the desktop's side by raising window and tray events.
//
// Thread-safe: the application may call it from its worker threads.
// `run_on_main` runs the function at once on the calling thread.

#include <map>
#include <mutex>

#include "shell.h"

namespace sorvane::app {

struct EmittedEvent {
  std::string target;  // a window label, or "" for every window
  std::string event;
  std::string payload_json;
  bool operator==(const EmittedEvent&) const = default;
};

class FakeShell : public Shell {
 public:
  FakeShell();

  // Shell
  int run(std::function<void()> setup) override;
  void exit(int code) override;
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

  // --- The page's side ---
  // Calls an application command as the window `label` would and waits for
  // the reply (the handler may answer from another thread). A handler that
  // never answers leaves the reply empty after `timeout_ms`.
  std::optional<CommandReply> call(const std::string& label, const std::string& command,
                                   nlohmann::json args = nlohmann::json::object(),
                                   int timeout_ms = 10000);

  // --- The desktop's side ---
  // Returns what the handler returned (true: default action prevented).
  bool raise_window_event(const std::string& label, WindowEvent event);
  void raise_second_launch();
  void choose_tray_item(const std::string& item_id);
  void raise_tray_icon_event(const TrayIconEvent& event);
  void record_save_dialog_choice(const std::string& path);

  // --- What was asked ---
  struct Window {
    bool exists = true;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    int x = 0, y = 0;
    Size outer{};
    std::optional<Rect> monitor;
    bool visibility_unknown = false;  // is_window_visible has no answer
  };
  // Window operations in call order, as "show main", "move popover 900,0", ...
  std::vector<std::string> window_log();
  std::vector<EmittedEvent> events();
  std::vector<std::pair<std::string, std::string>> notifications();
  std::vector<std::string> opened_urls();
  std::optional<TraySpec> tray();
  std::string tray_title();
  std::string tray_tooltip();
  std::optional<int> exit_code();
  int exit_calls();  // how often `exit` was asked

  // --- Set-up of the fake desktop ---
  Window& window(const std::string& label);  // hold the lock: use before threads start
  void remove_window(const std::string& label);
  void fail_tray(std::string error);          // the next create_tray fails with it
  void set_tray_host(bool present);           // none at first
  void fail_open_url(std::string error);
  void fail_moves(int count);                 // the next `count` moves fail

 private:
  std::mutex mu_;
  std::map<std::string, Window> windows_;
  std::vector<std::string> window_log_;
  std::vector<EmittedEvent> events_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::vector<std::string> opened_urls_;
  std::optional<std::string> save_choice_;
  std::optional<TraySpec> tray_;
  std::string tray_title_, tray_tooltip_;
  bool tray_host_ = false;
  std::optional<std::string> tray_failure_, open_failure_;
  int move_failures_ = 0;
  std::optional<int> exit_code_;
  int exit_calls_ = 0;

  std::function<void(CommandCall, ReplyFn)> command_handler_;
  WindowEventFn window_handler_;
  std::function<void()> second_launch_handler_;
  std::function<void(const std::string&)> tray_menu_handler_;
  std::function<void(const TrayIconEvent&)> tray_icon_handler_;
};

}  // namespace sorvane::app
