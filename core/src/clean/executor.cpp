/*
 * Carries out a plan item by item and gives one result per item, in plan order. Each round polls
 * the interrupt flag, logs the attempt, runs try_one with a fresh context, logs the outcome and
 * then calls back. Once an attempt or outcome cannot be logged, the remaining items are failed
 * without being tried.
 */
#include "sorvane/clean/executor.h"

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "sorvane/clean/log.h"
#include "sorvane/git.h"

namespace sorvane::clean {

namespace {

constexpr const char* kInterrupted = "not attempted: interrupted";

// Built anew for each item, so the clock is read just before its re-check. It holds pointers to
// `git` and into the executor, and must not outlive either.
recheck::RecheckContext context_for(const Executor& ex, sorvane::git::Git* git) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  recheck::RecheckContext ctx;
  ctx.home = ex.home;
  ctx.git = git;
  ctx.dormant_days = ex.dormant_days;
  ctx.path_var = ex.path_var;
  ctx.gh = ex.gh ? &*ex.gh : nullptr;
  ctx.project_status = ex.project_status ? &*ex.project_status : nullptr;
  ctx.now_secs = ts.tv_sec;
  ctx.now_nanos = static_cast<std::uint32_t>(ts.tv_nsec);
  return ctx;
}

}  // namespace

Executor::Executor(const Trasher& t, std::string home_dir, const ActionLog* action_log)
    : home(std::move(home_dir)), trasher(&t), log(action_log) {
  if (const char* p = std::getenv("PATH")) path_var = std::string(p);
}

Result<std::vector<ItemResult>> Executor::execute(const Plan& plan, const ItemCallback& on_item) const {
  std::vector<ItemResult> results;
  if (plan.items.empty()) return results;

  // Without git the re-checks and removals that need it say so on their items.
  std::unique_ptr<sorvane::git::Git> git;
  if (auto made = sorvane::git::Git::create(std::chrono::seconds(120), std::size_t{2})) {
    git = std::make_unique<sorvane::git::Git>(std::move(*made));
    for (const auto& kv : git_env) git->env.push_back(kv);
  }

  std::optional<std::string> log_failure;
  results.reserve(plan.items.size());
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const PlanItem& item = plan.items[i];
    const bool interrupted = interrupt && interrupt->load();
    if (!interrupted && log && !log_failure) {
      // Written before the item is touched, so a run that dies midway still leaves a trace of it.
      // A failure here stops this very item too.
      if (auto w = log->record_attempt(item); !w) log_failure = w.error().text();
    }
    ItemResult result;
    // Tested before the interrupt, so after a log failure later items report that and the log is
    // not written again.
    if (log_failure) {
      result.outcome = Outcome::Failed;
      result.message = fmt::format("not attempted: the action log could not be written ({})", *log_failure);
    } else if (interrupted) {
      result = ItemResult::skipped(kInterrupted);
      if (log) (void)log->record(item, result);
    } else {
      result = try_one(item, context_for(*this, git.get()), plan.permanent);
      // An interrupt may itself have caused the skip, so the message names both. Other outcomes
      // keep their text, and kInterrupted is not wrapped twice.
      if (result.outcome == Outcome::Skipped && result.message != kInterrupted && interrupt && interrupt->load()) {
        result.message = fmt::format("not attempted: interrupted (during the re-check: {})", result.message);
      }
      if (log) {
        if (auto w = log->record(item, result); !w) {
          const std::string err = w.error().text();
          result.message = fmt::format("{} \u2014 but the action log could not be written ({})",
                                       result.message.empty() ? std::string("done") : result.message, err);
          // Failed even when the action itself succeeded; the message keeps what happened, with an
          // empty one shown as "done".
          result.outcome = Outcome::Failed;
          log_failure = err;
        }
      }
    }
    // Must precede the push, which moves `result` away.
    if (on_item) on_item(i, item, result);
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace sorvane::clean
