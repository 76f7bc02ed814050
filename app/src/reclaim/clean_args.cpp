/*
 * Builds the arguments of one `sorvane clean` run, in a fixed order, from the job and the
 * program's location record.
 */
#include "reclaim/clean_args.h"

#include <algorithm>

#include "cli/runner.h"

namespace sorvane::app::reclaim {
namespace {

bool has(const std::vector<std::string>& list, const char* word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

std::vector<std::string> clean_args(const CleanJob& job, const state::CliLocation& location) {
  std::vector<std::string> args{"clean"};
  // A job for "caches" alone passes no roots, while one with ids and no scopes passes them all.
  if (job.scopes.empty() || has(job.scopes, "worktrees") || has(job.scopes, "artifacts"))
    for (const std::string& root : job.roots) args.push_back(cli::root_arg(root));
  // Unknown scopes are dropped without an error. Nothing here refuses an unbounded job;
  // run_cleanup calls refuse_unbounded_job first.
  for (const std::string& scope : job.scopes)
    if (known_scope(scope)) args.push_back("--" + scope);
  if (job.strip_artifacts) args.push_back("--strip-artifacts");
  for (const std::string& id : job.ids) {
    args.push_back("--only");
    args.push_back(id);
  }
  if (job.include_expensive) {
    args.push_back("--tier");
    args.push_back("regenerable_expensive");
  }
  // Presence is tested, not the value, so an age of 0 is still sent. 30 becomes "30d", unlike the
  // bare number after "--days".
  if (job.older_than_days) {
    args.push_back("--older-than");
    args.push_back(std::to_string(*job.older_than_days) + "d");
  }
  args.push_back("--days");
  args.push_back(std::to_string(job.dormant_days));
  if (!job.github) args.push_back("--no-gh");
  args.push_back("--yes");
  args.push_back("--json");
  if (location.progress) {
    args.push_back("--progress");
    args.push_back("json");
  }
  for (std::string& a : cli::skip_args(location.skip, job.skip)) args.push_back(std::move(a));
  return args;
}

}  // namespace sorvane::app::reclaim
