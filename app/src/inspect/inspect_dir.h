#pragma once
// The `inspect` command: what takes the space directly below one path of the
// last scan. It only looks at paths the last scan reported (byte for byte),
// never follows a symbolic link, changes nothing on disk and takes no busy
// slot; measuring stops after two seconds and the reply says so.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "inspect/allocated_size.h"
#include "inspect/inspect_report.h"

namespace sorvane::app::inspect {

// The `path` texts of the findings of a stored last scan (its
// report.findings), in order; empty when there is no scan or no such array.
std::vector<std::string> finding_paths(const std::optional<nlohmann::json>& last_scan);

// Lists `path` (or the one file it is) and measures every entry, or answers
// one of the command's error texts. `now` is the monotonic clock the
// two-second limit is measured on.
Result<InspectReport, std::string> inspect_dir(const std::vector<std::string>& allowed, const std::string& path,
                                               const MonotonicClock& now = {});

}  // namespace sorvane::app::inspect
