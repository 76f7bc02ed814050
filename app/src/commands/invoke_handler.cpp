/*
 * Maps a command name from the page to a small adapter that unpacks the JSON arguments, calls the
 * code that does the work and turns the outcome into a reply. invoke_handler finds the name in one
 * constant table, whose mode decides whether the adapter runs at once on the calling thread or on
 * a spawned one. Both ways go through threads::run_guarded, so a failure it reports becomes an
 * error reply. The adapters hold no state of their own: they work on the App passed in, which a
 * spawned task captures by reference, so it must outlive those tasks.
 */
#include "commands/invoke_handler.h"

#include <array>
#include <mutex>

#include <nlohmann/json.hpp>

#include "background/clock.h"
#include "background/feedback_mail.h"
#include "background/rule_run.h"
#include "background/rule_timing.h"
#include "cli/locator.h"
#include "cli/runner.h"
#include "cli/scan_flow.h"
#include "commands/args.h"
#include "commands/bootstrap.h"
#include "commands/example_data.h"
#include "commands/reclaim.h"
#include "commands/report_error.h"
#include "commands/save_png.h"
#include "commands/save_settings.h"
#include "commands/whats_new.h"
#include "context/identity.h"
#include "history/list_actions.h"
#include "inspect/inspect_dir.h"
#include "reclaim/run_cleanup.h"
#include "state/compact_json.h"
#include "state/last_scan.h"
#include "state/settings_store.h"
#include "threads/panic.h"
#include "windows/navigate.h"
#include "windows/window_events.h"

namespace sorvane::app::commands {

using nlohmann::json;

namespace {

// A quick body runs before invoke_handler returns and holds up the calling thread for as long as
// it takes; a background body is handed to app.spawn.
enum class Mode { quick, background };

using Body = CommandReply (*)(App&, const CommandCall&);

// `body` is a plain function pointer, so an adapter can capture nothing and gets what it needs
// from its two parameters.
struct Command {
  std::string_view name;
  Mode mode;
  Body body;
};


// For work that already yields finished reply text: the value passes through as it is, and the
// error text becomes an error reply.
CommandReply reply_of(const Result<std::string, std::string>& r) {
  return r ? CommandReply::value(*r) : CommandReply::error(r.error());
}

// Built once as a std::string, the type both what's-new calls take by reference.
const std::string kVersion(context::kAppVersion);

CommandReply do_bootstrap(App& app, const CommandCall&) { return CommandReply::value(bootstrap(*app.state)); }

CommandReply do_disk_status(App& app, const CommandCall&) { return CommandReply::value(disk_status(*app.state)); }

CommandReply do_list_actions(App& app, const CommandCall&) {
  return CommandReply::value(history::serialize_action_list_reply(history::list_action_history(
      app.state->home, app.state->data_dir, history::unrecorded_app_runs(*app.state))));
}

CommandReply do_scan_history(App& app, const CommandCall&) {
  return CommandReply::value(state::scan_history(app.state->data_dir));
}

CommandReply do_rule_schedule(App& app, const CommandCall&) {
  // One clock reading serves both the search for the next runs and the local breakdown, so the two
  // cannot disagree about the moment.
  const std::int64_t now = background::wall_secs();
  const auto rules = state::settings_snapshot(*app.state).rules;
  return CommandReply::value(
      background::rule_schedule_json(background::next_rule_runs(rules, now, background::local_breakdown(now))));
}

CommandReply do_save_settings(App& app, const CommandCall& call) {
  return reply_of(save_settings(app, call.args));
}

CommandReply do_show_main(App& app, const CommandCall& call) {
  auto view = optional_text_arg(call.args, call.command, "view");
  if (!view) return CommandReply::error(view.error());
  windows::show_main_and_navigate(app.shell, *view);
  return CommandReply::empty();
}

CommandReply do_example_data(App& app, const CommandCall&) {
  return CommandReply::value(app.state->example_data.load() ? "true" : "false");
}

CommandReply do_set_example_data(App& app, const CommandCall& call) {
  auto on = bool_arg(call.args, call.command, "on");
  if (!on) return CommandReply::error(on.error());
  // The reply is the mode in force, not `on`: a request for false is answered true while the
  // environment variable is "1".
  auto mode = set_example_data(app.shell, *app.state, *on);
  if (!mode) return CommandReply::error(mode.error());
  return CommandReply::value(*mode ? "true" : "false");
}

CommandReply do_whats_new(App& app, const CommandCall&) {
  auto news = whats_new(app.state->data_dir, kVersion);
  // Going through json quotes and escapes the text, which can come from the marker file: 1.2.0 is
  // sent as a JSON string, while nothing to show is a bare null.
  return CommandReply::value(news ? state::compact_json(json(*news)) : "null");
}

CommandReply do_dismiss_whats_new(App& app, const CommandCall&) {
  dismiss_whats_new(app.state->data_dir, kVersion);
  return CommandReply::empty();
}

CommandReply do_send_feedback(App& app, const CommandCall&) {
  background::open_feedback_mail(app.shell, *app.state);
  return CommandReply::empty();
}

CommandReply do_report_error(App&, const CommandCall& call) {
  auto message = text_arg(call.args, call.command, "message");
  if (!message) return CommandReply::error(message.error());
  report_error(call.window, *message);
  return CommandReply::empty();
}

CommandReply do_open_reclaim(App& app, const CommandCall&) {
  // The main window is brought to the overview before the event goes out, so the event follows the
  // navigation. Its result is dropped: the reply is empty even when sending fails.
  windows::show_main_and_navigate(app.shell, "overview");
  (void)windows::emit_to_window(app.shell, "main", "sorv://open-reclaim", "null");
  return CommandReply::empty();
}

// Reads no arguments and measures nothing; the page gets this text as an error each time.
CommandReply do_measure_connection(App&, const CommandCall&) {
  return CommandReply::error("Measuring needs macOS's networkQuality; enter your speed instead.");
}

// Does nothing here, but keeping the name in the table gives the page an empty answer instead of
// an unknown command.
CommandReply do_open_privacy_settings(App&, const CommandCall&) { return CommandReply::empty(); }

CommandReply do_save_png(App& app, const CommandCall& call) {
  auto path = text_arg(call.args, call.command, "path");
  if (!path) return CommandReply::error(path.error());
  // Both arguments are read before save_png is called, so malformed `data` does not use up the
  // answer from the save dialog.
  auto data = bytes_arg(call.args, call.command, "data");
  if (!data) return CommandReply::error(data.error());
  if (auto error = save_png(app.shell, *path, *data)) return CommandReply::error(*error);
  return CommandReply::empty();
}

// Being quick, it can answer while a scan occupies a thread of its own, which is when a cancel
// matters.
CommandReply do_cancel(App&, const CommandCall&) { return CommandReply::value(cli::cancel_cli() ? "true" : "false"); }

CommandReply do_quit(App& app, const CommandCall&) {
  // The exit is queued behind the work in hand (or waits for an undo that
  // runs); the reply may not arrive.
  windows::quit_application(app.shell, app.state.get());
  return CommandReply::empty();
}

CommandReply do_undo(App& app, const CommandCall& call) {
  auto id = text_arg(call.args, call.command, "id");
  if (!id) return CommandReply::error(id.error());
  return reply_of(undo_command(app.shell, *app.state, *id));
}

CommandReply do_inspect(App& app, const CommandCall& call) {
  auto path = text_arg(call.args, call.command, "path");
  if (!path) return CommandReply::error(path.error());
  // The paths found by the last scan go in beside the requested one, and a refusal by inspect_dir
  // comes back as its error text.
  auto report = inspect::inspect_dir(inspect::finding_paths(state::read_last_scan(app.state->data_dir)), *path);
  if (!report) return CommandReply::error(report.error());
  return CommandReply::value(state::compact_json(inspect::to_json(*report)));
}

CommandReply do_scan(App& app, const CommandCall&) {
  auto bundle = cli::run_scan(app.shell, *app.state);
  if (!bundle) return CommandReply::error(bundle.error());
  return CommandReply::value(state::compact_json(*bundle));
}

CommandReply do_run_rule(App& app, const CommandCall& call) {
  auto id = text_arg(call.args, call.command, "id");
  if (!id) return CommandReply::error(id.error());
  // wall_secs is passed uncalled, so run_rule_now can read the clock itself instead of receiving
  // the moment the command began.
  auto record = background::run_rule_now(app.shell, *app.state, *id,
                                         reclaim::cleanup_runner(app.shell, *app.state), background::wall_secs);
  if (!record) return CommandReply::error(record.error());
  return CommandReply::value(action_reply_json(*record));
}

CommandReply do_reclaim(App& app, const CommandCall& call) {
  auto req = required_arg(call.args, call.command, "req");
  if (!req) return CommandReply::error(req.error());
  // The argument is unwrapped twice, once from the result and once from what it points to. Only
  // its presence is checked above; its shape is checked in reclaim_command.
  return reply_of(reclaim_command(app.shell, *app.state, **req));
}

CommandReply do_locate_cli(App& app, const CommandCall&) { return CommandReply::value(cli::locate_cli(*app.state)); }

// The size must match the rows. One row too many fails to compile, but one too few would leave an
// entry with an empty name and a null body, which a call with an empty name would then match.
constexpr std::array<Command, 25> kCommands = {{
    // Off the GUI thread: a cold last scan takes a while to parse.
    {"bootstrap", Mode::background, do_bootstrap},
    {"disk_status", Mode::quick, do_disk_status},
    // Off the GUI thread: both histories are read from disk, and a slow read
    // must never hold up the other commands.
    {"list_actions", Mode::background, do_list_actions},
    {"scan_history", Mode::quick, do_scan_history},
    {"rule_schedule", Mode::quick, do_rule_schedule},
    {"save_settings", Mode::quick, do_save_settings},
    {"show_main", Mode::quick, do_show_main},
    {"example_data", Mode::quick, do_example_data},
    {"set_example_data", Mode::quick, do_set_example_data},
    {"whats_new", Mode::quick, do_whats_new},
    {"dismiss_whats_new", Mode::quick, do_dismiss_whats_new},
    {"send_feedback", Mode::quick, do_send_feedback},
    {"report_error", Mode::quick, do_report_error},
    {"open_reclaim", Mode::quick, do_open_reclaim},
    {"measure_connection", Mode::background, do_measure_connection},
    {"open_privacy_settings", Mode::quick, do_open_privacy_settings},
    {"save_png", Mode::quick, do_save_png},
    {"cancel", Mode::quick, do_cancel},
    {"quit", Mode::quick, do_quit},
    // Off the GUI thread for the same reason: it reads both histories, then
    // moves files. The busy slot keeps it apart from scans and cleanups.
    {"undo", Mode::background, do_undo},
    {"inspect", Mode::background, do_inspect},
    {"scan", Mode::background, do_scan},
    {"run_rule", Mode::background, do_run_rule},
    {"reclaim", Mode::background, do_reclaim},
    {"locate_cli", Mode::background, do_locate_cli},
}};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// name is unknown.
const Command* find_command(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

std::string unknown_command(const std::string& name) { return "Command " + name + " not found"; }

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  // The views point at string literals, so callers may keep them.
  for (const auto& c : kCommands) names.push_back(c.name);
  return names;
}

bool invoke_handler(App& app, CommandCall call, ReplyFn reply) {
  const Command* command = find_command(call.command);
  if (!command) return false;
  if (command->mode == Mode::quick) {
    // The placeholder only gives the lambda something to assign to; either the body's reply or the
    // failure text replaces it before `reply` is called.
    CommandReply answer = CommandReply::error("no answer");
    if (auto failure = threads::run_guarded([&] { answer = command->body(app, call); })) answer = CommandReply::error(*failure);
    reply(std::move(answer));
    return true;
  }
  // A task of its own: its failure is its answer, and it never waits behind
  // another command's task.
  auto task = [&app, body = command->body, call, reply]() {
    CommandReply answer = CommandReply::error("no answer");
    // A failure has to be caught on this thread, since invoke_handler has already returned and
    // cannot report it.
    if (auto failure = threads::run_guarded([&] { answer = body(app, call); })) answer = CommandReply::error(*failure);
    reply(std::move(answer));
  };
  // The task holds its own copy of `reply`, so the original is still usable to answer when no
  // thread starts. The result is true even then, because the name was known and the call has been
  // answered.
  if (!app.spawn(task, "sorvane-command")) reply(CommandReply::error("failed to spawn thread"));
  return true;
}

}  // namespace sorvane::app::commands
