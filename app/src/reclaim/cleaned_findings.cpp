/*
 * Works out how a finished cleanup changes the stored findings. An ordinary run feeds done_ids
 * into split_cleaned_findings, which parts the cleaned findings from the rest; a strip-artifacts
 * run keeps every finding and lowers sizes through subtract_stripped_bytes. Either way only items
 * whose outcome is "done" have an effect.
 */
#include "reclaim/cleaned_findings.h"

#include <cstdint>
#include <utility>

#include "base/paths.h"
#include "state/last_scan.h"

namespace sorvane::app::reclaim {

using nlohmann::json;

namespace {

// A non-negative whole number, else 0 (fractions and negatives included).
std::uint64_t whole_or_zero(const json& holder, const char* key) {
  const auto it = holder.find(key);
  if (it == holder.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // A number assigned in code from a signed integer is not stored as unsigned, so its sign is
  // checked before the cast.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 0;
}

void reduce(json& holder, const char* key, std::uint64_t freed) {
  const std::uint64_t current = whole_or_zero(holder, key);
  // Unsigned subtraction would wrap: 100 less 30 gives 70, but 100 less 150 must give 0. A missing
  // key is created.
  holder[key] = current > freed ? current - freed : 0;
}

}  // namespace

SplitFindings split_cleaned_findings(json findings, const std::set<std::string>& cleaned_ids) {
  SplitFindings out;
  if (!findings.is_array()) return out;
  for (json& f : findings) {
    const std::string* id = state::text_member(f, "id");
    (id && cleaned_ids.count(*id) ? out.cleaned : out.kept).push_back(std::move(f));
  }
  return out;
}

void subtract_stripped_bytes(json& findings, const std::vector<state::ActionItem>& items) {
  if (!findings.is_array()) return;
  for (json& f : findings) {
    const std::string* kind = state::text_member(f, "kind");
    const std::string* worktree = state::text_member(f, "path");
    if (!kind || *kind != "worktree" || !worktree) continue;
    std::uint64_t freed = 0;
    for (const state::ActionItem& item : items)
      if (item.outcome == "done" && strictly_below(item.path, *worktree))
        freed = item.freed_bytes > UINT64_MAX - freed ? UINT64_MAX : freed + item.freed_bytes;
    // Leaving early also keeps a missing or non-numeric size from being overwritten with 0.
    if (freed == 0) continue;
    reduce(f, "size_bytes", freed);
    if (auto details = f.find("details"); details != f.end() && details->is_object()) reduce(*details, "artifact_bytes", freed);
  }
}

std::set<std::string> done_ids(const std::vector<state::ActionItem>& items) {
  std::set<std::string> ids;
  for (const state::ActionItem& item : items)
    if (item.outcome == "done") ids.insert(item.id);
  return ids;
}

}  // namespace sorvane::app::reclaim
