#include "reclaim/run_cleanup.h"

#include <unistd.h>

#include <bit>
#include <mutex>
#include <set>

#include "background/clock.h"
#include "background/disk_check.h"
#include "cli/busy.h"
#include "cli/locator.h"
#include "cli/runner.h"
#include "cli/scan_flow.h"
#include "reclaim/cleaned_findings.h"
#include "state/last_scan.h"
#include "state/strict_json.h"

namespace sorvane::app::reclaim {

using nlohmann::json;

namespace {

// Takes the cleaned findings out of the last scan (or shrinks the stripped
// worktrees) and announces the changed bundle; returns what was taken out.
json update_last_scan(Shell& shell, const std::string& data_dir, const std::vector<state::ActionItem>& items,
                      bool strip_artifacts) {
  json taken = json::array();
  auto bundle = state::read_last_scan(data_dir);
  if (!bundle) return taken;
  if (json* findings = state::report_findings(*bundle)) {
    if (strip_artifacts) {
      subtract_stripped_bytes(*findings, items);
    } else {
      SplitFindings split = split_cleaned_findings(std::move(*findings), done_ids(items));
      *findings = std::move(split.kept);
      taken = std::move(split.cleaned);
    }
  }
  (void)state::write_last_scan(data_dir, *bundle);
  cli::emit_scan(shell, *bundle);
  return taken;
}

// Publishes the run's start for as long as it holds the busy slot (it ends
// before the slot is freed).
class PublishedStart {
 public:
  PublishedStart(state::AppState& state, std::int64_t secs) : state_(state) {
    std::lock_guard lock(state_.busy_mu);
    state_.cleanup_started = secs;
  }
  ~PublishedStart() {
    std::lock_guard lock(state_.busy_mu);
    state_.cleanup_started.reset();
  }
  PublishedStart(const PublishedStart&) = delete;
  PublishedStart& operator=(const PublishedStart&) = delete;

 private:
  state::AppState& state_;
};

}  // namespace

std::string new_record_id(std::int64_t ts) {
  static std::mutex mu;
  static std::set<std::string> made;
  std::uint64_t n = std::rotl(static_cast<std::uint64_t>(ts), 17) ^ static_cast<std::uint32_t>(getpid());
  std::lock_guard lock(mu);
  std::string id = std::to_string(ts) + "-" + std::to_string(n);
  while (made.count(id)) id = std::to_string(ts) + "-" + std::to_string(++n);
  made.insert(id);
  return id;
}

Result<state::ActionRecord, std::string> run_cleanup(Shell& shell, state::AppState& state, const CleanJob& job,
                                                     const std::string& trigger,
                                                     const std::optional<std::string>& rule_id) {
  auto location = cli::cli_location(state);
  if (!location) return fail(location.error());
  if (auto refusal = refuse_unbounded_job(job)) return fail(*refusal);
  auto busy = cli::take_busy(shell, state, trigger == "rule" ? "rule" : "reclaim");
  if (!busy) return fail(busy.error());
  // Taken before the program starts, from the clock it stamps its log lines
  // with, so every line of this run is stamped at or after it: the record
  // then holds this run's lines and no older run's (history/external_log.h).
  const std::int64_t started = background::wall_secs();
  const PublishedStart published(state, started);

  auto run = cli::run_cli(location->path, clean_args(job, *location),
                          [&shell](const json& p) { cli::emit_progress(shell, p); });
  if (!run) return fail(run.error());
  const json doc = state::parse_json(run->stdout_text);
  if (doc.is_discarded() || (doc.is_object() && doc.contains("error"))) return fail(cli::cli_error_message(*run));

  state::ActionRecord record;
  record.items = state::action_items_from_cli(doc);
  record.ts = background::wall_secs();
  record.started_at = started;
  record.id = new_record_id(record.ts);
  record.trigger = trigger;
  record.rule_id = rule_id;
  for (const state::ActionItem& item : record.items)
    record.freed_bytes = item.freed_bytes > UINT64_MAX - record.freed_bytes ? UINT64_MAX : record.freed_bytes + item.freed_bytes;
  if (doc.is_object())
    if (const auto log = doc.find("log_path"); log != doc.end() && log->is_string()) record.log_path = log->get<std::string>();

  record.findings = update_last_scan(shell, state.data_dir, record.items, job.strip_artifacts);
  state::append_action_record(state.data_dir, record);
  shell.emit("sorv://actions", "null");
  background::check_disk(shell, state, /*after_cleanup=*/true);
  return record;
}

background::RunCleanupFn cleanup_runner(Shell& shell, state::AppState& state) {
  return [&shell, &state](const background::CleanJob& job, const std::string& trigger,
                          const std::optional<std::string>& rule_id) {
    return run_cleanup(shell, state, job, trigger, rule_id);
  };
}

}  // namespace sorvane::app::reclaim
