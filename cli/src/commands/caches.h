#pragma once
// `sorvane caches` (alias `system`): the machine-wide detectors alone, with a
// text report grouped by category or the versioned JSON report.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_tree/command_tree.h"
#include "commands/result.h"
#include "sorvane/model.h"
#include "term/ui.h"

namespace sorvane::cli::commands::caches {

using Timings = std::vector<std::pair<std::string, std::chrono::nanoseconds>>;

// The whole standard-output text; the profile block goes to stderr itself.
Result<std::string, ErrorChain> run(const CachesArgs& args, const GlobalArgs& global);
// The dispatch table's entry for `caches` and `system`.
CommandResult command(const cli_tree::Cli& cli);

// "–" without a time, "today" within a day (or in the future), then days,
// months of 30 days and years of 365 days.
std::string ago(std::optional<std::int64_t> then, std::int64_t now);
// The cleanup command as a user would type it, or the shortened path.
std::string where_of(const Finding& finding, const term::PathShortener& shortener);

struct TableInput {
  const std::vector<Finding>& findings;  // largest first, then by id
  std::size_t top = 10;
  std::size_t detector_count = 0;
  std::chrono::nanoseconds elapsed{0};
  std::int64_t now = 0;
};

std::string render_table(const TableInput& in, const term::Painter& painter, const term::PathShortener& shortener);
std::string render_profile(std::chrono::nanoseconds elapsed, const Timings& timings, const term::Painter& painter);

}  // namespace sorvane::cli::commands::caches
