/*
 * Turns the user's request into one CleanJob and hands it to run_cleanup. The stored last scan is
 * read once, and that same copy decides the refusal and supplies the job's skip list, so the two
 * cannot speak of different scans. A refusal comes back as the error text before a job is built.
 */
#include "reclaim/run_reclaim.h"

#include <set>

#include "cli/scan_flow.h"
#include "reclaim/run_cleanup.h"
#include "state/last_scan.h"
#include "state/settings_store.h"

namespace sorvane::app::reclaim {

using nlohmann::json;

namespace {

// The texts the request may name: finding ids, or for a strip request the
// id or the path of a worktree finding (the program matches either).
// Compared as the exact text the program will match, not as paths: a
// spelling the program would not match is refused.
std::set<std::string> nameable(const json& bundle, bool strip_artifacts) {
  std::set<std::string> out;
  const json* findings = state::report_findings(bundle);
  if (!findings) return out;
  for (const json& f : *findings) {
    const std::string* kind = state::text_member(f, "kind");
    // For a strip request, a finding whose kind is missing or not a text counts as no worktree, so
    // neither its id nor its path can be named.
    if (strip_artifacts && !(kind && *kind == "worktree")) continue;
    if (const std::string* id = state::text_member(f, "id")) out.insert(*id);
    if (strip_artifacts)
      if (const std::string* path = state::text_member(f, "path")) out.insert(*path);
  }
  return out;
}

}  // namespace

std::optional<std::string> refuse_request(const ReclaimRequest& req, const std::optional<json>& last_scan) {
  if (req.ids.empty()) return "nothing was chosen to clean";
  // With no last scan the set stays empty, so each id is refused rather than let through
  // unchecked.
  const std::set<std::string> known = last_scan ? nameable(*last_scan, req.strip_artifacts) : std::set<std::string>{};
  for (const std::string& id : req.ids) {
    // Tested before the lookup, so "build*" gets the pattern message even when a finding has
    // exactly that text as its id.
    if (id.find_first_of("*?") != std::string::npos)
      return "`" + id + "` is a pattern, not one finding; nothing was cleaned";
    if (!known.count(id))
      return "`" + id + "` is not " + (req.strip_artifacts ? "a worktree" : "a finding") +
             " of the last scan; nothing was cleaned. Scan again and choose from the new results.";
  }
  return std::nullopt;
}

std::vector<std::string> stored_skip_list(const std::optional<json>& last_scan) {
  if (!last_scan || !last_scan->is_object()) return {};
  const auto skipped = last_scan->find("skipped");
  if (skipped == last_scan->end() || !skipped->is_array()) return {};
  std::vector<std::string> out;
  for (const json& s : *skipped) {
    // One entry that is not a text drops the whole list: ["a", 3] gives an empty list, not ["a"].
    if (!s.is_string()) return {};
    out.push_back(s.get<std::string>());
  }
  return out;
}

Result<state::ActionRecord, std::string> run_reclaim(Shell& shell, state::AppState& state, const ReclaimRequest& req) {
  const state::Settings settings = state::settings_snapshot(state);
  const auto last_scan = state::read_last_scan(state.data_dir);
  if (auto refusal = refuse_request(req, last_scan)) return fail(*refusal);

  CleanJob job;
  // The roots are those of the state now, while the skip list belongs to the scan the ids were
  // checked against.
  job.roots = cli::scan_roots(state);
  job.skip = stored_skip_list(last_scan);
  job.scopes = req.scopes;
  job.ids = req.ids;
  job.dormant_days = settings.dormant_days;
  job.github = settings.github;
  job.include_expensive = req.include_expensive;
  job.strip_artifacts = req.strip_artifacts;
  return run_cleanup(shell, state, job, "manual", std::nullopt);
}

}  // namespace sorvane::app::reclaim
