#pragma once
// The desktop shell as the application logic sees it: windows, events to the
// pages, the command channel, the tray, notifications and the URL opener.
//
// A narrow seam with two sides: the GTK + WebKitGTK shell (app/shell/) and
// the recording FakeShell (app/tests/support/fake_shell.h) that unit tests
// drive. Nothing here names a GTK type, so the application logic builds and
// runs without a display.
//
// Threads: every method may be called from any thread. Called off the GUI
// thread, window and tray operations are carried out on the GUI thread and
// the caller waits for them; `emit`, `emit_to` and `run_on_main` only queue
// work and never wait. Everything queued from off the GUI thread runs in the
// order it was queued. The GUI thread must therefore never wait on a thread
// that is itself waiting on a window or tray operation.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvane::app {

// Text of a failed shell operation; no value means it worked.
using ShellError = std::optional<std::string>;

// A command call's answer: the JSON text of the value, or the error text
// the page's promise rejects with.
struct CommandReply {
  bool ok = true;
  std::string text;  // compact JSON when ok ("null" for an empty reply), else the error text

  static CommandReply value(std::string json_text) { return {true, std::move(json_text)}; }
  static CommandReply empty() { return {true, "null"}; }
  static CommandReply error(std::string message) { return {false, std::move(message)}; }
};

// Answers one call; may be called once, from any thread, at any later time.
using ReplyFn = std::function<void(CommandReply)>;

// One call of an application command (a name without the "plugin:" prefix).
struct CommandCall {
  std::string window;   // label of the calling window: "main" or "popover"
  std::string command;  // e.g. "bootstrap"
  nlohmann::json args;  // the call's JSON object of named arguments
};

enum class WindowEvent {
  close_requested,
  focus_lost,
};

// Returns true to keep the shell from its default action (closing the
// window on `close_requested`); ignored for other events.
using WindowEventFn = std::function<bool(const std::string& label, WindowEvent event)>;

struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave } kind = Kind::click;
  enum class Button { left, right, middle } button = Button::left;
  enum class State { up, down } state = State::up;
};

struct TrayMenuItem {
  std::string id;    // empty for a separator
  std::string text;

  static TrayMenuItem separator() { return {}; }
  bool is_separator() const { return id.empty(); }
};

struct TraySpec {
  std::string id;                  // "main"
  int icon_width = 0, icon_height = 0;
  std::vector<uint8_t> icon_rgba;  // width × height × 4 bytes, rows top to bottom
  std::vector<TrayMenuItem> menu;
};

// Logical pixels of the desktop's coordinate space.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
struct Size {
  int width = 0, height = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Runs the GUI event loop on the calling thread until `exit`. `setup` runs
  // once on the GUI thread after the windows of the context exist ("main"
  // shown, "popover" hidden). A second launch while another instance runs
  // hands itself to that instance (its second-launch handler) and returns 0
  // here without calling `setup`. Returns the code given to `exit`.
  virtual int run(std::function<void()> setup) = 0;
  // Ends the event loop; `run` then returns `code`.
  virtual void exit(int code) = 0;

  // Handlers; set them before `run`.
  virtual void set_command_handler(std::function<void(CommandCall, ReplyFn)> handler) = 0;
  virtual void set_window_event_handler(WindowEventFn handler) = 0;
  virtual void set_second_launch_handler(std::function<void()> handler) = 0;
  virtual void set_tray_menu_handler(std::function<void(const std::string& item_id)> handler) = 0;
  virtual void set_tray_icon_handler(std::function<void(const TrayIconEvent&)> handler) = 0;

  // Runs `fn` on the GUI thread: at once when called there, else queued.
  virtual void run_on_main(std::function<void()> fn) = 0;

  // Events to the pages' listeners: every window, or the one labelled.
  // `payload_json` is compact JSON text; it reaches the page as data.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  virtual void emit_to(const std::string& label, const std::string& event,
                       const std::string& payload_json) = 0;

  // Windows by label. Operations on a label with no window do nothing. A
  // window made on first use counts as there from the start (hidden); what
  // needs it made (showing, focusing, placing, its native handles) makes it,
  // and events sent to it before then are dropped: its page asks for the
  // state when it loads.
  virtual bool has_window(const std::string& label) = 0;
  virtual void show_window(const std::string& label) = 0;
  virtual void hide_window(const std::string& label) = 0;
  virtual void unminimize_window(const std::string& label) = 0;
  virtual void focus_window(const std::string& label) = 0;
  // No value when the question cannot be answered.
  virtual std::optional<bool> is_window_visible(const std::string& label) = 0;
  // The monitor that holds the window, and the window's outer size.
  virtual std::optional<Rect> window_monitor(const std::string& label) = 0;
  virtual std::optional<Size> window_outer_size(const std::string& label) = 0;
  virtual ShellError move_window(const std::string& label, int x, int y) = 0;

  // The tray icon. Title and tooltip calls do nothing while there is none.
  virtual ShellError create_tray(const TraySpec& spec) = 0;
  virtual bool has_tray() = 0;
  // Whether the desktop has, right now, a tray host that shows tray icons
  // (a registered StatusNotifier host, or an XEmbed system tray). Hosts come
  // and go while the application runs, so every question asks again.
  virtual bool has_tray_host() = 0;
  virtual void set_tray_title(const std::string& title) = 0;
  virtual void set_tray_tooltip(const std::string& tooltip) = 0;

  // A desktop notification; failures are dropped.
  virtual void notify(const std::string& title, const std::string& body) = 0;
  // Hands `url` to the desktop's default handler for its scheme.
  virtual ShellError open_url(const std::string& url) = 0;

  // Whether `path` is what the page's save dialog answered last (the one
  // place a page may name a file for the application to write). A true
  // answer uses the choice up: a page cannot write to it twice.
  virtual bool take_save_dialog_choice(const std::string& path) = 0;
};

}  // namespace sorvane::app
