/*
 * Turns the settings into a scan command line, runs it and joins the report with the matched agent
 * sessions into one bundle, which is stored, sent to the windows and returned. Control runs from
 * start_scan, which brings up the window, to run_scan, which finds the program, takes the busy
 * slot, runs it and only then matches and writes. AppState carries the settings, folders and
 * session index between these steps, and the index has its own mutex.
 */
#include "cli/scan_flow.h"

#include <chrono>

#include "agents/match.h"
#include "agents/session_index.h"
#include "base/paths.h"
#include "base/process/text.h"
#include "base/rfc3339.h"
#include "base/utf8.h"
#include "cli/busy.h"
#include "cli/locator.h"
#include "cli/runner.h"
#include "state/compact_json.h"
#include "state/last_scan.h"
#include "state/settings_store.h"
#include "state/strict_json.h"
#include "windows/navigate.h"
#include "windows/tray_status.h"

namespace sorvane::app::cli {
namespace {

using nlohmann::json;

// Under the agent-session cache lock: fill it from agents-index.json the
// first time, index the session files afresh, write the index, match.
json match_agent_sessions(state::AppState& state, const json& report) {
  std::lock_guard lock(state.agent_sessions_mu);
  if (!state.agent_sessions) state.agent_sessions = agents::read_session_index(state.data_dir);
  // The old index is moved into the builder and its result refills the cache, so the write and the
  // match below both use the fresh index.
  state.agent_sessions = agents::build_session_index(agents::collect_session_files(state.home),
                                                     std::move(*state.agent_sessions), now_secs());
  agents::write_session_index(state.data_dir, *state.agent_sessions);
  return agents::match_agents(report, *state.agent_sessions);
}

std::uint64_t millis_since(std::chrono::steady_clock::time_point start) {
  const auto d = std::chrono::steady_clock::now() - start;
  // A negative count would turn into a huge number when cast to unsigned, so it is reported as 0.
  return d.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

// With home "/home/u", " ~//code/ " is trimmed, loses "~" and the slashes after it, is joined to
// the home folder and ends as "/home/u/code". "~bob" is not expanded, because only "~" alone or
// "~/" counts.
std::vector<std::string> normalize_roots(const std::string& home, const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  for (const std::string& entry : roots) {
    const std::string text = lossy_utf8(entry);
    const std::string_view trimmed = process::trim_space(text);
    if (trimmed.empty()) continue;
    std::string root;
    if (trimmed == "~" || trimmed.substr(0, 2) == "~/") {
      std::string_view rest = trimmed.substr(1);
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      root = rest.empty() ? home : join_path(home, rest);
    } else {
      root = std::string(trimmed);
    }
    // A root of only "/"s is the root folder, not an empty argument.
    const auto last = root.find_last_not_of('/');
    if (last == std::string::npos) root = root.empty() ? root : "/";
    else root.resize(last + 1);
    // Compared after the clean-up, so "/a" and "/a/" give one root; the first one's place in the
    // order is kept.
    if (std::find(out.begin(), out.end(), root) == out.end()) out.push_back(std::move(root));
  }
  return out;
}

std::vector<std::string> scan_roots(state::AppState& state) {
  auto roots = normalize_roots(state.home, state::settings_snapshot(state).roots);
  if (roots.empty()) roots.push_back(lossy_utf8(state.home));
  return roots;
}

std::vector<std::string> skip_paths(state::AppState&) { return {}; }

// For root "/home/u", 30 dormant days, github off and progress supported, this gives: scan /home/u
// --days 30 --json --no-gh --progress json. Any skip pairs follow at the end.
std::vector<std::string> scan_args(const std::vector<std::string>& roots, const state::Settings& settings,
                                   const state::CliLocation& location, const std::vector<std::string>& skip) {
  std::vector<std::string> args{"scan"};
  for (const std::string& root : roots) args.push_back(root_arg(root));
  args.push_back("--days");
  args.push_back(std::to_string(settings.dormant_days));
  args.push_back("--json");
  if (!settings.github) args.push_back("--no-gh");
  if (location.progress) {
    args.push_back("--progress");
    args.push_back("json");
  }
  for (auto& a : skip_args(location.skip, skip)) args.push_back(std::move(a));
  return args;
}

void emit_scan(Shell& shell, const json& bundle) {
  shell.emit("sorv://scan", state::compact_json(bundle));
}

Result<json, std::string> run_scan(Shell& shell, state::AppState& state) {
  // Looked up before the busy slot is taken, so a failed lookup returns without occupying it. The
  // slot's holder then lives until the function returns, which covers the matching and the file
  // writes too.
  auto location = cli_location(state);
  if (!location) return fail(location.error());
  auto busy = take_busy(shell, state, "scan");
  if (!busy) return fail(busy.error());

  const state::Settings settings = state::settings_snapshot(state);
  const auto start = std::chrono::steady_clock::now();
  // Left empty when the program has no skip support, so "skipped" in the bundle names only paths
  // that were really passed.
  const std::vector<std::string> skip = location->skip ? skip_paths(state) : std::vector<std::string>{};
  const auto args = scan_args(scan_roots(state), settings, *location, skip);

  auto run = run_cli(location->path, args, [&shell](const json& p) { emit_progress(shell, p); });
  if (!run) return fail(run.error());
  json report = state::parse_json(run->stdout_text);
  // Any one of these fails the scan: stdout that does not parse, an error document even with exit
  // status 0, or a failed exit even with a readable report.
  if (report.is_discarded() || (report.is_object() && report.contains("error")) || !run->success)
    return fail(cli_error_message(*run));

  emit_progress(shell, json{{"type", "progress"}, {"event", "message"}, {"message", "Matching worktrees to agent sessions"}});
  json agents = match_agent_sessions(state, report);
  // Read after the matching, so the duration covers the run and the matching but not the writes
  // below.
  const std::uint64_t duration_ms = millis_since(start);
  const std::int64_t scanned_at = std::max<std::int64_t>(now_secs(), 0);
  // Must come before the report is moved into the bundle, which leaves `report` without its
  // content.
  const state::ScanSummary summary = state::summarize_scan(report, scanned_at, duration_ms);

  json bundle = json::object();
  bundle["report"] = std::move(report);
  bundle["agents"] = std::move(agents);
  bundle["scannedAt"] = scanned_at;
  bundle["durationMs"] = duration_ms;
  bundle["warnings"] = run->lines;
  bundle["cliVersion"] = location->version;
  bundle["skipped"] = skip;

  (void)state::write_last_scan(state.data_dir, bundle);
  // The result of the last-scan write above is ignored, so a failure it reports stops neither this
  // history line nor the event.
  state::append_scan_summary(state.data_dir, summary);
  emit_scan(shell, bundle);
  windows::refresh_tray(shell, state);
  return bundle;
}

void start_scan(Shell& shell, state::AppState& state) {
  windows::show_main_and_navigate(shell, "overview");
  if (state.example_data.load()) {
    shell.emit("sorv://scan-requested", "null");
    return;
  }
  // Sent before run_scan tries for the busy slot, so a refused scan shows as started and then as
  // an error.
  shell.emit("sorv://scan-started", "null");
  auto result = run_scan(shell, state);
  if (!result) shell.emit("sorv://error", state::compact_json(json(result.error())));
}

}  // namespace sorvane::app::cli
