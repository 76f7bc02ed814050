/*
 * Brings the main window forward and passes events to the web pages through the shell. View and
 * event names are checked against fixed rules before anything is emitted, so an unknown name is
 * not sent on.
 */
#include "windows/navigate.h"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvane::app::windows {

bool is_view_name(const std::string& view) {
  static constexpr std::array<std::string_view, 8> kViews = {
      "overview", "worktrees", "projects", "models", "caches", "rules", "history", "settings"};
  for (auto v : kViews)
    if (v == view) return true;
  return false;
}

void show_main_and_navigate(Shell& shell, const std::optional<std::string>& view) {
  if (shell.has_window("popover")) shell.hide_window("popover");
  if (shell.has_window("main")) {
    shell.show_window("main");
    shell.unminimize_window("main");
    shell.focus_window("main");
  }
  // The payload must be JSON, so dump() adds the quotes: settings is sent as "settings". This runs
  // even when there is no main window.
  if (view && is_view_name(*view)) shell.emit("sorv://navigate", nlohmann::json(*view).dump());
}

bool is_event_name(const std::string& event) {
  if (event.empty()) return false;
  // Explicit ASCII ranges keep the test independent of the locale and refuse every byte of a
  // non-ASCII character.
  for (unsigned char c : event) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

ShellError emit_to_window(Shell& shell, const std::string& label, const std::string& event,
                          const std::string& payload_json) {
  if (!is_event_name(event)) return "invalid event name `" + event + "`";
  shell.emit_to(label, event, payload_json);
  return std::nullopt;
}

}  // namespace sorvane::app::windows
