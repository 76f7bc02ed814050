#pragma once
// The clean document of `sorvane clean --json`: the plan as a dry run, or the
// plan with each item's result after execution. Every object is written with
// its keys sorted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sorvane/clean/plan.h"
#include "sorvane/clean/results.h"

namespace sorvane::cli::report {

// The result object of one item, as the document and the "item" progress
// event carry it. Paths that are not valid UTF-8 are written lossily: the
// cleanup has happened by then, and it must never read as a failure.
Json result_json(const clean::ItemResult& result);

// Absent results and log path make a dry run. Ends with one newline.
std::string json_doc(const std::vector<std::string>& scanned_roots, std::uint64_t dormant_days,
                     const clean::Selection& selection, const clean::Plan& plan,
                     const std::vector<clean::ItemResult>* results,
                     const std::optional<std::string>& log_path);

}  // namespace sorvane::cli::report
