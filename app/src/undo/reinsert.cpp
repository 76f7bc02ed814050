#include "undo/reinsert.h"

#include <set>

#include "state/last_scan.h"

namespace sorvane::app::undo {

void reinsert_findings(nlohmann::json& findings, const nlohmann::json& saved,
                       const std::vector<std::string>& restored_ids) {
  if (!findings.is_array() || !saved.is_array()) return;
  const std::set<std::string> restored(restored_ids.begin(), restored_ids.end());
  std::set<std::string> present;
  for (const auto& f : findings)
    if (const std::string* id = state::text_member(f, "id")) present.insert(*id);
  for (const auto& f : saved) {
    const std::string* id = state::text_member(f, "id");
    if (id && restored.count(*id) && !present.count(*id)) findings.push_back(f);
  }
}

}  // namespace sorvane::app::undo
