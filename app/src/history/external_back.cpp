/*
 * Reads the marks of external-back.json into a nested map and copies them onto records already
 * built from the log. Bad input only means fewer marks: an unusable file gives an empty map, and
 * an unusable member is passed over alone.
 */
#include "history/external_back.h"

#include "base/paths.h"
#include "state/files.h"
#include "state/strict_json.h"

namespace sorvane::app::history {

std::map<std::string, std::map<std::string, std::int64_t>> load_external_back(const std::string& data_dir) {
  constexpr std::uint64_t kMaxBytes = 16u << 20;  // far above the marks of any real log
  std::map<std::string, std::map<std::string, std::int64_t>> out;
  const auto text = state::read_capped(join_path(data_dir, "external-back.json"), kMaxBytes);
  if (!text) return out;
  const auto doc = state::parse_json(*text);
  if (!doc.is_object()) return out;
  for (const auto& [id, entries] : doc.items()) {
    if (!entries.is_object()) continue;
    // An id enters the map only with its first valid time, so an object without one leaves no
    // empty entry.
    for (const auto& [location, when] : entries.items())
      if (const auto secs = state::as_i64(&when)) out[id][location] = *secs;
  }
  return out;
}

void mark_external_back(std::vector<state::ActionRecord>& records,
                        const std::map<std::string, std::map<std::string, std::int64_t>>& back) {
  for (state::ActionRecord& r : records) {
    const auto of_record = back.find(r.id);
    if (r.trigger != "external" || of_record == back.end()) continue;
    for (state::ActionItem& item : r.items)
      for (state::Trashed& t : item.trashed) {
        // Marks are keyed by Trash location, so an entry without one cannot be looked up.
        if (t.back_at || !t.location) continue;
        if (const auto it = of_record->second.find(*t.location); it != of_record->second.end()) t.back_at = it->second;
      }
  }
}

}  // namespace sorvane::app::history
