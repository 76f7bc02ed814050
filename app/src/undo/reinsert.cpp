/*
 * Edits the last scan's findings array in memory; reading and storing the scan is the caller's
 * part. One function appends whole findings that a cleanup had removed, the other enlarges
 * worktree findings that were only shrunk.
 */
#include "undo/reinsert.h"

#include <cstdint>
#include <set>

#include "base/paths.h"

#include "state/last_scan.h"

namespace sorvane::app::undo {

void reinsert_findings(nlohmann::json& findings, const nlohmann::json& saved,
                       const std::vector<std::string>& restored_ids) {
  if (!findings.is_array() || !saved.is_array()) return;
  const std::set<std::string> restored(restored_ids.begin(), restored_ids.end());
  std::set<std::string> present;
  // The ids are gathered before anything is appended and not updated afterwards, so only findings
  // the scan already held block a saved one.
  for (const auto& f : findings)
    if (const std::string* id = state::text_member(f, "id")) present.insert(*id);
  for (const auto& f : saved) {
    const std::string* id = state::text_member(f, "id");
    if (id && restored.count(*id) && !present.count(*id)) findings.push_back(f);
  }
}

namespace {

// The test comes before the sum because unsigned addition wraps: with a = UINT64_MAX - 5 and b =
// 10, 10 > 5 gives UINT64_MAX instead of 4.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// A value that is not a whole number counts as 0, as when the strip shrank it.
void grow(nlohmann::json& holder, const char* key, std::uint64_t bytes) {
  std::uint64_t current = 0;
  if (const auto it = holder.find(key); it != holder.end()) {
    // Unsigned is tried first, since is_number_integer is true for it too and a value above
    // INT64_MAX would not survive the signed read.
    if (it->is_number_unsigned()) current = it->get<std::uint64_t>();
    else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) current = static_cast<std::uint64_t>(it->get<std::int64_t>());
  }
  holder[key] = saturating_add(current, bytes);
}

}  // namespace

void restore_stripped_bytes(nlohmann::json& findings, const std::vector<state::ActionItem>& items,
                            const std::vector<std::uint64_t>& moved_bytes) {
  if (!findings.is_array()) return;
  for (auto& f : findings) {
    const std::string* kind = state::text_member(f, "kind");
    const std::string* worktree = state::text_member(f, "path");
    if (!kind || *kind != "worktree" || !worktree) continue;
    std::uint64_t back = 0;
    // Items and bytes are matched by index. For a worktree /w, items /w/a with 300 and /w/b with
    // 200 give 500, while an item at /w itself adds nothing.
    for (std::size_t k = 0; k < items.size() && k < moved_bytes.size(); ++k)
      if (items[k].category == "worktrees" && strictly_below(items[k].path, *worktree))
        back = saturating_add(back, moved_bytes[k]);
    // Without this, grow would write a size_bytes of 0 into a finding that had none.
    if (back == 0) continue;
    grow(f, "size_bytes", back);
    if (auto details = f.find("details"); details != f.end() && details->is_object()) grow(*details, "artifact_bytes", back);
  }
}

}  // namespace sorvane::app::undo
