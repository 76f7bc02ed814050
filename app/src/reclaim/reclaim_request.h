#pragma once
// What the web UI asks `reclaim` to clean: the argument `req`, read as a
// typed record (an object, or an array of its three or four values in
// declared order). Keys are matched exactly, unknown keys are ignored, a
// missing required key is "missing field `name`".

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace sorvane::app::reclaim {

struct ReclaimRequest {
  // Finding ids; with `strip_artifacts` the worktree findings' ids or paths.
  std::vector<std::string> ids;
  std::vector<std::string> scopes;  // "worktrees", "artifacts", "caches"; others are ignored by the run
  bool include_expensive = false;
  bool strip_artifacts = false;
  bool operator==(const ReclaimRequest&) const = default;
};

// The request, or the reader's reason for refusing it.
Result<ReclaimRequest, std::string> read_reclaim_request(const nlohmann::json& value);

}  // namespace sorvane::app::reclaim
