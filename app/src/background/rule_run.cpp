#include "background/rule_run.h"

#include <algorithm>

#include "cli/busy.h"
#include "cli/scan_flow.h"
#include "state/settings_store.h"

namespace sorvane::app::background {

bool known_scope(const std::string& scope) { return scope == "caches" || scope == "worktrees" || scope == "artifacts"; }

std::optional<std::string> refuse_unbounded_job(const CleanJob& job) {
  if (!job.ids.empty() || job.strip_artifacts || std::any_of(job.scopes.begin(), job.scopes.end(), known_scope))
    return std::nullopt;
  return "this cleanup names nothing to clean (no findings and no known scope), so it would clean everything; "
         "it was not started";
}

CleanJob rule_clean_job(const state::Rule& rule, const state::Settings& settings, std::vector<std::string> roots,
                        std::vector<std::string> skip) {
  CleanJob job;
  job.older_than_days = rule.older_than_days;
  job.roots = std::move(roots);
  job.skip = std::move(skip);
  job.scopes = rule.scopes;
  job.dormant_days = settings.dormant_days;
  job.github = settings.github;
  job.include_expensive = rule.include_expensive;
  return job;
}

Result<state::ActionRecord, std::string> run_rule_now(Shell& shell, state::AppState& state,
                                                      const std::string& rule_id, const RunCleanupFn& run_cleanup,
                                                      const std::function<std::int64_t()>& now) {
  state::Settings settings = state::settings_snapshot(state);
  auto rule = std::find_if(settings.rules.begin(), settings.rules.end(),
                           [&](const state::Rule& r) { return r.id == rule_id; });
  if (rule == settings.rules.end()) return fail(std::string("no such rule"));

  // Busy first: "Run now" during a scan says so, whatever the rule holds.
  if (auto busy = cli::busy_refusal(state)) return fail(*busy);
  CleanJob job = rule_clean_job(*rule, settings, cli::scan_roots(state), cli::skip_paths(state));
  if (auto refusal = refuse_unbounded_job(job)) return fail(*refusal);
  // An application ending once idle waits for the stamp too: without it the
  // rule would run again at the next start.
  const cli::FinishingJob finishing(shell, state);
  auto result = run_cleanup(job, "rule", rule_id);
  if (!result.ok() && result.error().starts_with("sorvane is busy")) return result;
  // A failed run counts as the slot's run too: the rule waits for its next slot.
  state::stamp_rule_run(shell, state, rule_id, now());
  return result;
}

}  // namespace sorvane::app::background
