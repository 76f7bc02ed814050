#include "startup/run.h"

#include <cstdio>

#include "commands/invoke_handler.h"
#include "crash_log.h"
#include "startup/setup.h"
#include "startup/tray_menu.h"
#include "threads/ending_signals.h"
#include "threads/fatal_signal.h"
#include "threads/panic.h"
#include "windows/window_events.h"

namespace sorvane::app::startup {

namespace {

void register_handlers(App& app) {
  Shell& shell = app.shell;
  shell.set_command_handler([&app](CommandCall call, ReplyFn reply) {
    const std::string name = call.command;
    if (!commands::invoke_handler(app, std::move(call), reply)) reply(CommandReply::error(commands::unknown_command(name)));
  });
  // The state is made by setup: the handlers look it up when called.
  shell.set_window_event_handler([&app](const std::string& label, WindowEvent e) {
    return windows::handle_window_event(app.shell, app.state.get(), label, e);
  });
  shell.set_second_launch_handler([&app] { windows::on_second_launch(app.shell, app.state.get()); });
  shell.set_tray_menu_handler([&app](const std::string& id) { handle_tray_menu_event(app, id); });
  shell.set_tray_icon_handler([&shell](const TrayIconEvent& e) { windows::handle_tray_icon_event(shell, e); });
}

// The shell and the application handle live for the rest of the process:
// detached threads hold them to the very end.
std::unique_ptr<Shell> g_shell;
std::unique_ptr<App> g_app;

}  // namespace

int run(const RunParts& parts) {
  std::string thread_error;
  std::optional<context::AppContext> ctx = parts.build_context(&thread_error);
  if (!thread_error.empty()) {
    // No panic hook yet: the report goes to stderr only.
    std::fprintf(stderr, "thread 'main' panicked at %s:\n%s\n", threads::format_location(threads::SourceLocation::current()).c_str(),
                 thread_error.c_str());
    return 101;
  }
  if (!ctx) {
    std::fprintf(stderr, "sorvane: building the generated context panicked\n");
    return 101;
  }
  if (auto path = default_crash_log_path()) set_crash_log_path(*path);
  threads::install_terminate_hook();
  threads::install_fatal_signal_hook();
  threads::install_ending_signal_hook();

  g_shell = parts.make_shell(std::move(*ctx));
  Shell& shell = *g_shell;
  g_app = std::make_unique<App>(shell);
  App& app = *g_app;
  app.spawn = parts.spawn;
  register_handlers(app);
  return shell.run([&app] {
    if (auto error = app_setup(app)) threads::fatal_panic("Failed to setup app: " + *error);
  });
}

}  // namespace sorvane::app::startup
