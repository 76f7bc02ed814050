/*
 * Reads the page's request into a ReclaimRequest and turns a ReadFailure thrown on the way into an
 * error result.
 */
#include "reclaim/reclaim_request.h"

#include "state/strict_json.h"

namespace sorvane::app::reclaim {

using nlohmann::json;

Result<ReclaimRequest, std::string> read_reclaim_request(const json& value) {
  try {
    // The numbers given to need() and get() below are positions in this list, so both must change
    // together.
    state::RecordReader r(value, nullptr, {"ids", "scopes", "includeExpensive", "stripArtifacts"},
                          state::RecordReader::Arrays::prefix, "struct ReclaimRequest");
    ReclaimRequest req;
    req.ids = state::read_strings(r.need(0), "ids");
    req.scopes = state::read_strings(r.need(1), "scopes");
    req.include_expensive = state::read_bool(r.need(2), "includeExpensive");
    if (const json* strip = r.get(3)) req.strip_artifacts = state::read_bool(*strip, "stripArtifacts");
    return req;
  } catch (const state::ReadFailure& e) {
    return fail(e.message);
  }
}

}  // namespace sorvane::app::reclaim
