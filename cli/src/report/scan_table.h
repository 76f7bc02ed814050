#pragma once
// The table of one category in the scan report: findings of a project grouped
// under it (five rows each), loose findings as plain rows, `--top` counting a
// project as one row.

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "sorvane/model.h"
#include "term/ui.h"

namespace sorvane::cli::report {

// Appends the table that follows a section title. `now` gives the idle days
// of findings that carry only a last activity.
void generic_section(std::string& out, const std::vector<const Finding*>& findings, const ScanArgs& args,
                     std::int64_t now, const term::Painter& painter, const term::PathShortener& shortener);

}  // namespace sorvane::cli::report
