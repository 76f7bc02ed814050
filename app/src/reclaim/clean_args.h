#pragma once
// One cleanup run's parameters (`CleanJob`) and the `sorvane clean` command
// line built from them. The application never widens what `--yes` acts on:
// a job that names no finding and no scope would let the program fall back
// to every scope, so such a job is refused before anything starts.

#include <optional>
#include <string>
#include <vector>

#include "background/rule_run.h"
#include "state/cli_location.h"

namespace sorvane::app::reclaim {

// The record rule runs build too; it is defined beside the rule run, in the
// folder below this one, and shared from there.
using CleanJob = background::CleanJob;

// Rule runs refuse such a job before they take anything, so its check
// lives beside the job.
using background::known_scope;
using background::refuse_unbounded_job;

// "clean", roots (when a worktree or artifact scope, or none, is asked),
// "--{scope}" per known scope, "--strip-artifacts", "--only" per id, the
// tier, the age, "--days", "--no-gh", "--yes", "--json", progress, skips.
// A root beginning with "-" goes as "./" + root, the same folder seen from
// "/", so it can never be read as an option.
std::vector<std::string> clean_args(const CleanJob& job, const state::CliLocation& location);

}  // namespace sorvane::app::reclaim
