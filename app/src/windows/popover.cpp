/*
 * Shows or hides the popover, placing it in its monitor's top right corner before each showing.
 */
#include "windows/popover.h"

#include "windows/navigate.h"

namespace sorvane::app::windows {

ShellError place_popover(Shell& shell) {
  auto monitor = shell.window_monitor("popover");
  if (!monitor) return "no monitor holds the popover";
  auto outer = shell.window_outer_size("popover");
  if (!outer) return "no popover window";
  // Right-aligned: a monitor at x 1920, 1920 wide, with a 400-wide popover gives x 3440.
  return shell.move_window("popover", monitor->x + monitor->width - outer->width, monitor->y);
}

void toggle_popover(Shell& shell) {
  if (!shell.has_window("popover")) return;
  if (shell.is_window_visible("popover") == std::optional<bool>(true)) {
    shell.hide_window("popover");
    return;
  }
  // A returned value is an error, so placing is tried once more; a second failure is ignored and
  // the popover still opens.
  if (place_popover(shell)) (void)place_popover(shell);
  shell.show_window("popover");
  shell.focus_window("popover");
  (void)emit_to_window(shell, "popover", "sorv://popover-shown", "null");
}

}  // namespace sorvane::app::windows
