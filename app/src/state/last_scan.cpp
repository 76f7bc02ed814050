/*
 * Stores the newest scan's bundle as one JSON file and keeps a history beside it with one line per
 * scan. On the way in, a report is reduced to a ScanSummary and serialized as a compact line that
 * is appended; on the way out, each text line is parsed back strictly, and a line that does not
 * fit is skipped. The reply for the pages goes through the same serializer as the stored line, so
 * both have one form. No state is held between calls: whoever needs the bundle reads it from disk
 * and then looks into it with the pointer helpers.
 */
#include "state/last_scan.h"

#include <limits>
#include <utility>

#include "base/paths.h"
#include "state/compact_json.h"
#include "state/files.h"
#include "state/jsonl.h"
#include "state/strict_json.h"

namespace sorvane::app::state {
namespace {

using nlohmann::json;

// The key list must match the names written by serialize_scan_summary, and a key's position in it
// is the index passed to `need`: 4 is "findings". A renamed key on one side would make the older
// lines drop out of the history.
std::optional<ScanSummary> read_summary_line(std::string_view line) {
  auto doc = parse_strict(line);
  if (!doc) return std::nullopt;
  try {
    RecordReader r(doc->value, &doc->repeated, {"ts", "reclaimable", "byTier", "byCategory", "findings", "durationMs"},
                   RecordReader::Arrays::exact, "struct ScanSummary");
    ScanSummary s;
    s.ts = read_signed(r.need(0), "ts");
    s.reclaimable = read_unsigned(r.need(1), std::numeric_limits<std::uint64_t>::max(), "reclaimable");
    s.by_tier = r.need(2);
    s.by_category = r.need(3);
    s.findings = read_unsigned(r.need(4), std::numeric_limits<std::uint64_t>::max(), "findings");
    s.duration_ms = read_unsigned(r.need(5), std::numeric_limits<std::uint64_t>::max(), "durationMs");
    return s;
  } catch (const ReadFailure&) {
    return std::nullopt;
  }
}

}  // namespace

// The `replace` handler turns invalid UTF-8 in a string into U+FFFD; the library's default handler
// would throw instead.
std::optional<OsError> write_last_scan(const std::string& data_dir, const json& bundle) {
  return write_replacing(join_path(data_dir, "last-scan.json"), join_path(data_dir, "last-scan.tmp"),
                         bundle.dump(2, ' ', false, json::error_handler_t::replace));
}

std::optional<json> read_last_scan(const std::string& data_dir) {
  const auto text = read_capped(join_path(data_dir, "last-scan.json"), kLastScanMaxBytes);
  if (!text) return std::nullopt;
  json v = parse_json(*text);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// The pointer leads into `bundle` and is good only while that value lives and is not restructured.
// An empty array is returned as such, not as null.
const json* report_findings(const json& bundle) {
  if (!bundle.is_object()) return nullptr;
  const auto report = bundle.find("report");
  if (report == bundle.end() || !report->is_object()) return nullptr;
  const auto findings = report->find("findings");
  return findings != report->end() && findings->is_array() ? &*findings : nullptr;
}

// std::as_const picks the const overload; without it this function would call itself. The cast
// only restores the mutability `bundle` had.
json* report_findings(json& bundle) { return const_cast<json*>(report_findings(std::as_const(bundle))); }

const std::string* text_member(const json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  return it != v.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Tolerates any shape of report: what is missing keeps its default. With a summary of
// {"reclaimable_bytes": 1500} and three findings, the result has reclaimable 1500, findings 3 and
// both breakdowns null.
ScanSummary summarize_scan(const json& report, std::int64_t scanned_at, std::uint64_t duration_ms) {
  ScanSummary s;
  s.ts = scanned_at;
  s.duration_ms = duration_ms;
  const json* summary = nullptr;
  if (report.is_object()) {
    const auto it = report.find("summary");
    if (it != report.end()) summary = &*it;
  }
  auto member = [&](const char* key) -> const json* {
    if (!summary || !summary->is_object()) return nullptr;
    const auto it = summary->find(key);
    return it == summary->end() ? nullptr : &*it;
  };
  s.reclaimable = as_u64(member("reclaimable_bytes")).value_or(0);
  if (const json* t = member("by_tier")) s.by_tier = *t;
  if (const json* c = member("by_category")) s.by_category = *c;
  if (report.is_object()) {
    const auto f = report.find("findings");
    if (f != report.end() && f->is_array()) s.findings = f->size();
  }
  return s;
}

// ordered_json keeps the keys in the order of these assignments, where plain json would sort them.
void serialize_scan_summary(const ScanSummary& s, std::string& out) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["ts"] = s.ts;
  j["reclaimable"] = s.reclaimable;
  j["byTier"] = nlohmann::ordered_json(s.by_tier);
  j["byCategory"] = nlohmann::ordered_json(s.by_category);
  j["findings"] = s.findings;
  j["durationMs"] = s.duration_ms;
  out += compact_json(j);
}

// The line feed joins the record in one buffer, so both go out in a single append.
void append_scan_summary(const std::string& data_dir, const ScanSummary& s) {
  std::string line;
  serialize_scan_summary(s, line);
  line += '\n';
  (void)append_bytes(join_path(data_dir, "scans.jsonl"), line);
}

// When reading stops early, the summaries gathered so far are still returned; a file over the cap
// gives none.
std::vector<ScanSummary> read_scan_history(const std::string& data_dir) {
  std::vector<ScanSummary> out;
  // A file that stopped the reading is lost to this reading only: it is never rewritten from it.
  (void)for_each_text_line(join_path(data_dir, "scans.jsonl"), kScanHistoryMaxBytes, [&](const TextLine& line) {
    if (auto s = read_summary_line(line.text)) out.push_back(std::move(*s));
  });
  return out;
}

std::string scan_history(const std::string& data_dir) {
  std::string out = "[";
  bool first = true;
  for (const ScanSummary& s : read_scan_history(data_dir)) {
    if (!first) out += ',';
    first = false;
    serialize_scan_summary(s, out);
  }
  out += ']';
  return out;
}

}  // namespace sorvane::app::state
