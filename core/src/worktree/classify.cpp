/*
 * Turns an Analysis into a status and a reason to show. The tests in classify form a ladder where
 * the first match wins, so reordering them changes verdicts. commit_safety_only repeats those
 * conditions and must change with them.
 */
#include "sorvane/worktree/classify.h"

#include <limits>

namespace sorvane::worktree::classify {

std::string plural(std::uint64_t n, std::string_view singular, std::string_view plural_form) {
  std::string out = std::to_string(n);
  out += ' ';
  out += n == 1 ? singular : plural_form;
  return out;
}

std::pair<Status, std::string> classify(const Analysis& a, std::uint64_t dormant_days) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Clamped before the cast, because a larger threshold would turn negative and make nearly
  // everything look dormant.
  const auto days = static_cast<std::int64_t>(dormant_days > kMax ? kMax : dormant_days);
  // Unknown activity is never taken for dormancy.
  if (!a.idle_days || *a.idle_days < days) return {Status::Active, ""};
  if (a.locked) return {Status::Review, "locked worktree"};
  if (!a.status_ok) return {Status::Review, "could not read git status"};
  if (a.changed != 0 || a.untracked != 0) {
    std::string reason;
    if (a.changed != 0) reason = plural(a.changed, "uncommitted change", "uncommitted changes");
    if (a.untracked != 0) {
      if (!reason.empty()) reason += ", ";
      reason += plural(a.untracked, "untracked file", "untracked files");
    }
    return {Status::Review, reason};
  }
  // From here on the worktree is dormant, unlocked and without local changes; what remains is
  // whether its commits exist elsewhere.
  if (a.merged_into) return {Status::Removable, "clean, merged into " + *a.merged_into};
  if (a.unpushed && *a.unpushed == 0) return {Status::Removable, "clean, fully pushed"};
  if (a.unpushed) return {Status::Review, plural(*a.unpushed, "unpushed commit", "unpushed commits") + ", not merged"};
  // Reached with an empty unpushed, so a remote exists but counting failed.
  if (a.has_remote) return {Status::Review, "could not count unpushed commits, not merged"};
  return {Status::Review, "no remote and not merged"};
}

// True when the commits are the sole ground for Review, which covers the last three returns of
// classify.
bool commit_safety_only(const Analysis& a, std::uint64_t dormant_days) {
  return classify(a, dormant_days).first == Status::Review && !a.locked && a.status_ok && a.changed == 0 &&
         a.untracked == 0 && !a.merged_into && !(a.unpushed && *a.unpushed == 0);
}

}  // namespace sorvane::worktree::classify
