#pragma once
// Carries out a cleanup plan item by item: an attempt line in the action log,
// a re-check against the disk and git, the action on exactly what was
// checked, a result line, then the caller's callback. It is the only part of
// the program that changes the disk on the user's behalf.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "sorvane/clean/pin.h"
#include "sorvane/clean/plan.h"
#include "sorvane/clean/repo_recheck.h"
#include "sorvane/clean/results.h"
#include "sorvane/error.h"

namespace sorvane::git {
class Git;
}

namespace sorvane::clean {

class Trasher;
class ActionLog;

// One target that passed its re-check, with the size measured then (what a
// successful action counts as freed) and the pin that holds it: the action
// goes through the pin, so it reaches exactly what was checked.
struct CheckedTarget {
  std::string path;
  std::uint64_t size = 0;
  std::shared_ptr<const Pin> pin;
};

// A skip text, or the complete result of a worktree removal.
using RemoveOutcome = std::variant<std::string, ItemResult>;

using ItemCallback = std::function<void(std::size_t index, const PlanItem& item, const ItemResult& result)>;

struct Executor {
  // Reads PATH (raw bytes) and nothing else from the environment.
  Executor(const Trasher& trasher, std::string home, const ActionLog* log);

  std::string home;
  std::vector<std::pair<std::string, std::string>> git_env;
  std::optional<std::string> path_var;
  std::optional<recheck::GhClient> gh;
  // How a project is classified again before its artifacts go; without one
  // project-artifact items are skipped.
  std::optional<recheck::ProjectStatusFn> project_status;
  std::chrono::milliseconds command_timeout = std::chrono::seconds(900);
  std::chrono::milliseconds git_timeout = std::chrono::seconds(600);
  const Trasher* trasher;
  std::uint64_t dormant_days = 30;
  const ActionLog* log;
  const std::atomic<bool>* interrupt = nullptr;
  // Called once an item's re-checks have passed, just before its pinned
  // identities are confirmed and it is acted on: lets tests change the disk
  // in exactly that window. Unset in the program.
  std::function<void(const PlanItem&)> after_recheck;

  // One result per plan item, in plan order. Never fails in practice: a
  // missing git and a failing action log are told on the items.
  Result<std::vector<ItemResult>> execute(const Plan& plan, const ItemCallback& on_item) const;

  // Re-checks one item by its guard and acts on it.
  ItemResult try_one(const PlanItem& item, const recheck::RecheckContext& ctx, bool permanent) const;

  // Trash move or permanent delete of each checked target, through its pin.
  ItemResult dispose(ActionKind action, const std::vector<CheckedTarget>& targets) const;

  // Allocated size by the checked walk of the pinned item (nested checkouts
  // refused), or "changed since scan: {}" with the walk's refusal.
  Result<std::uint64_t, std::string> checked_size(const Pin& pinned) const;

  // Removes a linked worktree through git after rescuing its ignored
  // non-artifact entries to the Trash; never forces, never touches the branch.
  RemoveOutcome remove_worktree(sorvane::git::Git* git, std::string_view main_repo, std::string_view worktree,
                                bool permanent) const;

  // Runs a tool's own cleanup command found at `program`.
  ItemResult run_command(const PlanItem& item, const std::string& program,
                         const std::optional<std::string>& folder) const;
};

// "changed since scan: now STATUS (REASON)", without the parentheses when
// the reason is empty.
std::string changed(Status status, std::string_view reason);

}  // namespace sorvane::clean
