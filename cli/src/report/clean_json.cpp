/*
 * Builds the JSON document from a plan and, after execution, its results. json_doc first converts
 * the items and attaches the result found at the same position, then tallies the outcomes, then
 * assembles the document. Whether the results pointer is null decides both the mode and whether
 * items carry results.
 */
#include "report/clean_json.h"

#include "base/parse_int.h"
#include "base/utf8.h"
#include "sorvane/version.h"

namespace sorvane::cli::report {

Json result_json(const clean::ItemResult& result) { return clean::to_json(result); }

std::string json_doc(const std::vector<std::string>& scanned_roots, std::uint64_t dormant_days,
                     const clean::Selection& selection, const clean::Plan& plan,
                     const std::vector<clean::ItemResult>* results, const std::optional<std::string>& log_path) {
  Json items = Json::array();
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    Json item = clean::to_json(plan.items[i]);
    // Items and results are paired by position, so their order must match. With 3 items and 2
    // results the third item gets null; the key is present either way.
    item["result"] = results && i < results->size() ? result_json((*results)[i]) : Json(nullptr);
    items.push_back(std::move(item));
  }

  std::uint64_t done = 0, skipped = 0, failed = 0, freed = 0;
  if (results) {
    for (const auto& r : *results) {
      freed = saturating_add(freed, r.freed_bytes);
      // Whatever is neither Done nor Skipped counts as failed, so the three counters add up to the
      // number of results. On a dry run they stay at 0.
      if (r.outcome == clean::Outcome::Done) ++done;
      else if (r.outcome == clean::Outcome::Skipped) ++skipped;
      else ++failed;
    }
  }
  Json summary = Json::object();
  summary["done"] = done;
  summary["failed"] = failed;
  summary["freed_bytes"] = freed;
  summary["planned_bytes"] = plan.planned_bytes;
  summary["planned_items"] = static_cast<std::uint64_t>(plan.items.size());
  summary["skipped"] = skipped;

  Json doc = Json::object();
  doc["dormant_after_days"] = dormant_days;
  doc["excluded"] = clean::to_json(plan.excluded);
  doc["items"] = std::move(items);
  doc["log_path"] = log_path ? Json(lossy_path(*log_path)) : Json(nullptr);
  doc["mode"] = results ? "execute" : "dry_run";
  doc["permanent"] = plan.permanent;
  doc["scanned_roots"] = lossy_paths(scanned_roots);
  doc["schema_version"] = 1;
  doc["selection"] = clean::to_json(selection);
  doc["summary"] = std::move(summary);
  doc["tool_version"] = kToolVersion;
  return doc.dump(2) + "\n";
}

}  // namespace sorvane::cli::report
