#pragma once
// The last scan (last-scan.json: the ScanBundle as pretty JSON with sorted
// keys) and the scan history (scans.jsonl: one compact ScanSummary a line).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/os_error.h"

namespace sorvane::app::state {

// last-scan.tmp, then a rename over last-scan.json.
std::optional<OsError> write_last_scan(const std::string& data_dir, const nlohmann::json& bundle);
// Far above the last scan of any real home folder.
inline constexpr std::uint64_t kLastScanMaxBytes = 64u << 20;

// The stored value; none when missing, unreadable, over kLastScanMaxBytes
// or not one JSON value.
std::optional<nlohmann::json> read_last_scan(const std::string& data_dir);

// The `findings` array under a stored bundle's `report`; null when the
// bundle or its report is not an object or the findings not an array.
nlohmann::json* report_findings(nlohmann::json& bundle);
const nlohmann::json* report_findings(const nlohmann::json& bundle);
// The member `key` of `v` (a finding, say) when `v` is an object and the
// member a text.
const std::string* text_member(const nlohmann::json& v, const char* key);

struct ScanSummary {
  std::int64_t ts = 0;
  std::uint64_t reclaimable = 0;
  nlohmann::json by_tier;      // any value; null when the report has none
  nlohmann::json by_category;
  std::uint64_t findings = 0;
  std::uint64_t duration_ms = 0;
  bool operator==(const ScanSummary&) const = default;
};

// The history line of a scan, from its parsed report and the bundle's times.
ScanSummary summarize_scan(const nlohmann::json& report, std::int64_t scanned_at, std::uint64_t duration_ms);

// The compact form, appended to `out`.
void serialize_scan_summary(const ScanSummary& s, std::string& out);
// One line added to scans.jsonl; failures are ignored.
void append_scan_summary(const std::string& data_dir, const ScanSummary& s);
// Every readable line of scans.jsonl, oldest first.
std::vector<ScanSummary> read_scan_history(const std::string& data_dir);
// The `scan_history` reply: a compact JSON array.
std::string scan_history(const std::string& data_dir);

}  // namespace sorvane::app::state
