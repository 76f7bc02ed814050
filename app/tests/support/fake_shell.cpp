/*
 * Stands in for a desktop by keeping windows, tray, handlers and a record of requests in memory,
 * all behind one mutex. Application calls change that state or append to the logs, and a test
 * reads copies of it afterwards. In the other direction, a test plays a page or the desktop, and
 * the call is passed to the handler the application registered earlier. Handlers are copied out
 * under the mutex and run after it is released, so they may call back into the same object.
 * Failures are armed beforehand and take effect on a later request.
 */
#include "fake_shell.h"

#include <chrono>
#include <condition_variable>
#include <memory>

namespace sorvane::app {

FakeShell::FakeShell() {
  // The two windows of the context as they stand after start-up.
  Window main;
  // Only the main window starts visible; the popover keeps the default of hidden, and neither has
  // focus.
  main.visible = true;
  main.outer = {1280, 840};
  main.monitor = Rect{0, 0, 1920, 1080};
  Window popover;
  popover.outer = {380, 580};
  popover.monitor = Rect{0, 0, 1920, 1080};
  windows_["main"] = main;
  windows_["popover"] = popover;
}

// Returns as soon as `setup` has run, since there is no loop to wait in. `setup` must run before
// the lock is taken: it may register handlers or show windows, and those methods lock the same
// non-recursive mutex. The result is 0 unless `exit` was called by then.
int FakeShell::run(std::function<void()> setup) {
  if (setup) setup();
  std::lock_guard lock(mu_);
  return exit_code_.value_or(0);
}

// Ends nothing: the caller carries on after it. A later code replaces an earlier one, so after
// exit(1) and exit(0) the code is 0 and the count is 2.
void FakeShell::exit(int code) {
  std::lock_guard lock(mu_);
  exit_code_ = code;
  ++exit_calls_;
}

void FakeShell::set_command_handler(std::function<void(CommandCall, ReplyFn)> handler) {
  std::lock_guard lock(mu_);
  command_handler_ = std::move(handler);
}
void FakeShell::set_window_event_handler(WindowEventFn handler) {
  std::lock_guard lock(mu_);
  window_handler_ = std::move(handler);
}
void FakeShell::set_second_launch_handler(std::function<void()> handler) {
  std::lock_guard lock(mu_);
  second_launch_handler_ = std::move(handler);
}
void FakeShell::set_tray_menu_handler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mu_);
  tray_menu_handler_ = std::move(handler);
}
void FakeShell::set_tray_icon_handler(std::function<void(const TrayIconEvent&)> handler) {
  std::lock_guard lock(mu_);
  tray_icon_handler_ = std::move(handler);
}

// Takes no lock, so `fn` is free to use the shell. It has finished by the time this returns.
void FakeShell::run_on_main(std::function<void()> fn) { fn(); }

void FakeShell::emit(const std::string& event, const std::string& payload_json) {
  std::lock_guard lock(mu_);
  events_.push_back({"", event, payload_json});
}
void FakeShell::emit_to(const std::string& label, const std::string& event,
                        const std::string& payload_json) {
  std::lock_guard lock(mu_);
  events_.push_back({label, event, payload_json});
}

bool FakeShell::has_window(const std::string& label) {
  std::lock_guard lock(mu_);
  return windows_.count(label) != 0;
}

void FakeShell::show_window(const std::string& label) {
  std::lock_guard lock(mu_);
  // Logged before the lookup, so a request for a window that does not exist still shows in the
  // log.
  window_log_.push_back("show " + label);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = true;
}
void FakeShell::hide_window(const std::string& label) {
  std::lock_guard lock(mu_);
  window_log_.push_back("hide " + label);
  if (auto it = windows_.find(label); it != windows_.end()) {
    it->second.visible = false;
    it->second.focused = false;
  }
}
void FakeShell::unminimize_window(const std::string& label) {
  std::lock_guard lock(mu_);
  window_log_.push_back("unminimize " + label);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.minimized = false;
}
void FakeShell::focus_window(const std::string& label) {
  std::lock_guard lock(mu_);
  window_log_.push_back("focus " + label);
  // At most one window has focus. A label that matches none takes the focus from all of them.
  for (auto& [name, w] : windows_) w.focused = name == label;
}
std::optional<bool> FakeShell::is_window_visible(const std::string& label) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  // A missing window and one marked as unknown give the same empty answer, which is distinct from
  // false for a hidden window.
  if (it == windows_.end() || it->second.visibility_unknown) return std::nullopt;
  return it->second.visible;
}
std::optional<Rect> FakeShell::window_monitor(const std::string& label) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? std::nullopt : it->second.monitor;
}
std::optional<Size> FakeShell::window_outer_size(const std::string& label) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.outer;
}
ShellError FakeShell::move_window(const std::string& label, int x, int y) {
  std::lock_guard lock(mu_);
  window_log_.push_back("move " + label + " " + std::to_string(x) + "," + std::to_string(y));
  // An armed failure is used up before the label is looked up, so a move of a missing window
  // counts too. After fail_moves(2), two moves are logged and refused with the position unchanged,
  // and the third goes through.
  if (move_failures_ > 0) {
    --move_failures_;
    return "the window system refused the move";
  }
  auto it = windows_.find(label);
  if (it == windows_.end()) return "no window " + label;
  it->second.x = x;
  it->second.y = y;
  return std::nullopt;
}

ShellError FakeShell::create_tray(const TraySpec& spec) {
  std::lock_guard lock(mu_);
  if (tray_failure_) {
    auto e = std::move(*tray_failure_);
    // Moving the text out leaves the optional engaged, so without the reset each later attempt
    // would fail as well. The failed attempt leaves `tray_` as it was.
    tray_failure_.reset();
    return e;
  }
  tray_ = spec;
  return std::nullopt;
}
bool FakeShell::has_tray() {
  std::lock_guard lock(mu_);
  return tray_.has_value();
}
bool FakeShell::has_tray_host() {
  std::lock_guard lock(mu_);
  return tray_host_;
}
void FakeShell::set_tray_title(const std::string& title) {
  std::lock_guard lock(mu_);
  // Text set before a tray exists is dropped, not kept for the tray created later.
  if (tray_) tray_title_ = title;
}
void FakeShell::set_tray_tooltip(const std::string& tooltip) {
  std::lock_guard lock(mu_);
  if (tray_) tray_tooltip_ = tooltip;
}

void FakeShell::notify(const std::string& title, const std::string& body) {
  std::lock_guard lock(mu_);
  notifications_.emplace_back(title, body);
}
ShellError FakeShell::open_url(const std::string& url) {
  std::lock_guard lock(mu_);
  opened_urls_.push_back(url);
  // Stays armed, unlike the tray failure: once set, each later open returns it. The URL is
  // recorded either way.
  return open_failure_;
}
bool FakeShell::take_save_dialog_choice(const std::string& path) {
  std::lock_guard lock(mu_);
  // With no choice recorded the comparison is unequal for every path, the empty one included. A
  // match uses the choice up, so a second call with the same path gives false; a mismatch leaves
  // it in place.
  if (save_choice_ != path) return false;
  save_choice_.reset();
  return true;
}

std::optional<CommandReply> FakeShell::call(const std::string& label, const std::string& command,
                                            nlohmann::json args, int timeout_ms) {
  std::function<void(CommandCall, ReplyFn)> handler;
  {
    std::lock_guard lock(mu_);
    handler = command_handler_;
  }
  // Answers at once instead of letting the caller sit out the timeout.
  if (!handler) return CommandReply::error("Command " + command + " not found");
  // Shared with the reply function, which may outlive this call.
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<CommandReply> reply;
  };
  auto slot = std::make_shared<Slot>();
  handler(CommandCall{label, command, std::move(args)}, [slot](CommandReply reply) {
    std::lock_guard lock(slot->mu);
    // The first reply counts; later ones are ignored.
    if (!slot->reply) slot->reply = std::move(reply);
    slot->cv.notify_all();
  });
  std::unique_lock lock(slot->mu);
  // The predicate is checked before sleeping, so a handler that replied on this thread before
  // returning causes no wait. The timeout starts only here, after the handler has returned, and
  // does not bound the handler's own run time.
  slot->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return slot->reply.has_value(); });
  return slot->reply;
}

bool FakeShell::raise_window_event(const std::string& label, WindowEvent event) {
  WindowEventFn handler;
  {
    std::lock_guard lock(mu_);
    handler = window_handler_;
  }
  bool prevented = handler && handler(label, event);
  // An unprevented close destroys the window, so `has_window` is false from then on. This must
  // stay outside the locked block above, because `remove_window` takes the mutex itself.
  if (event == WindowEvent::close_requested && !prevented) remove_window(label);
  return prevented;
}
void FakeShell::raise_second_launch() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mu_);
    handler = second_launch_handler_;
  }
  if (handler) handler();
}
void FakeShell::choose_tray_item(const std::string& item_id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mu_);
    handler = tray_menu_handler_;
  }
  if (handler) handler(item_id);
}
void FakeShell::raise_tray_icon_event(const TrayIconEvent& event) {
  std::function<void(const TrayIconEvent&)> handler;
  {
    std::lock_guard lock(mu_);
    handler = tray_icon_handler_;
  }
  if (handler) handler(event);
}
void FakeShell::record_save_dialog_choice(const std::string& path) {
  std::lock_guard lock(mu_);
  // Holds a single choice: a new one replaces one not yet taken.
  save_choice_ = path;
}

std::vector<std::string> FakeShell::window_log() {
  std::lock_guard lock(mu_);
  return window_log_;
}
std::vector<EmittedEvent> FakeShell::events() {
  std::lock_guard lock(mu_);
  return events_;
}
std::vector<std::pair<std::string, std::string>> FakeShell::notifications() {
  std::lock_guard lock(mu_);
  return notifications_;
}
std::vector<std::string> FakeShell::opened_urls() {
  std::lock_guard lock(mu_);
  return opened_urls_;
}
std::optional<TraySpec> FakeShell::tray() {
  std::lock_guard lock(mu_);
  return tray_;
}
std::string FakeShell::tray_title() {
  std::lock_guard lock(mu_);
  return tray_title_;
}
std::string FakeShell::tray_tooltip() {
  std::lock_guard lock(mu_);
  return tray_tooltip_;
}
std::optional<int> FakeShell::exit_code() {
  std::lock_guard lock(mu_);
  return exit_code_;
}

int FakeShell::exit_calls() {
  std::lock_guard lock(mu_);
  return exit_calls_;
}

FakeShell::Window& FakeShell::window(const std::string& label) {
  std::lock_guard lock(mu_);
  // An unknown label creates a window with default fields, hidden and without a monitor, so a test
  // can add windows this way. Use `has_window` to ask without creating.
  return windows_[label];
}
void FakeShell::remove_window(const std::string& label) {
  std::lock_guard lock(mu_);
  windows_.erase(label);
}
void FakeShell::fail_tray(std::string error) {
  std::lock_guard lock(mu_);
  tray_failure_ = std::move(error);
}
void FakeShell::set_tray_host(bool present) {
  std::lock_guard lock(mu_);
  tray_host_ = present;
}
void FakeShell::fail_open_url(std::string error) {
  std::lock_guard lock(mu_);
  open_failure_ = std::move(error);
}
void FakeShell::fail_moves(int count) {
  std::lock_guard lock(mu_);
  // Replaces the remaining count instead of adding to it; 0 disarms it.
  move_failures_ = count;
}

}  // namespace sorvane::app
