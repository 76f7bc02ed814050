#pragma once
// Running one rule now (`run_rule_now`): the first rule with the id, whatever
// its switch and schedule, becomes one cleanup of the rule's scopes, tiers
// and age limit over the scan roots, recorded with the trigger "rule"; then
// its `lastRun` is stamped, the settings written and announced. A run that
// was refused stamps nothing: one the busy slot refused is tried again at
// the scheduler's next tick, and one whose scopes name nothing known never
// ran. While the slot is taken, the busy text is the answer, whatever the
// rule.
//
// The cleanup itself is reclaim's cleanup runner, which stands above this
// folder (it samples the disk after a cleanup): callers pass it in as a
// `RunCleanupFn`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell.h"
#include "state/actions.h"
#include "state/app_state.h"

namespace sorvane::app::background {

// What one cleanup run is asked to do. It is defined here, below the runner
// that takes it, so that rule runs can build one.
struct CleanJob {
  std::optional<std::uint32_t> older_than_days;  // none: no age limit
  std::vector<std::string> roots;
  std::vector<std::string> skip;
  std::vector<std::string> scopes;
  std::vector<std::string> ids;
  std::uint32_t dormant_days = 30;
  bool github = true;
  bool include_expensive = false;
  bool strip_artifacts = false;
  bool operator==(const CleanJob&) const = default;
};

// True for the scope words a cleanup acts on: "caches", "worktrees", "artifacts".
bool known_scope(const std::string& scope);
// The text refusing a job that would clean every scope; none when the job
// names ids, a known scope word or the strip-artifacts switch.
std::optional<std::string> refuse_unbounded_job(const CleanJob& job);

// SEAM: the cleanup runner (`run_cleanup` of the desktop commands) with a
// job, the trigger ("rule") and the rule id for the record's `ruleId`.
using RunCleanupFn = std::function<Result<state::ActionRecord, std::string>(
    const CleanJob& job, const std::string& trigger, const std::optional<std::string>& rule_id)>;

// The job of a rule under the given settings and roots.
CleanJob rule_clean_job(const state::Rule& rule, const state::Settings& settings, std::vector<std::string> roots,
                        std::vector<std::string> skip);

// "no such rule", the busy text, the refusal of an unbounded job, the
// cleanup's error, or its record.
Result<state::ActionRecord, std::string> run_rule_now(Shell& shell, state::AppState& state,
                                                      const std::string& rule_id, const RunCleanupFn& run_cleanup,
                                                      const std::function<std::int64_t()>& now);

}  // namespace sorvane::app::background
