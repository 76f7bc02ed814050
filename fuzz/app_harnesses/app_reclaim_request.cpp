// The web UI's reclaim request checked against the stored last scan, and the
// command line it becomes. The input is the request JSON, then (after a
// NUL) the last scan. A request that may run names at least one thing, each
// exactly as the last scan holds it (a finding id; for a strip, a worktree
// finding's id or path) and none a pattern, and the program is given those
// and nothing else to match.
#include <set>

#include "check.h"
#include "reclaim/clean_args.h"
#include "reclaim/reclaim_request.h"
#include "reclaim/run_reclaim.h"
#include "state/last_scan.h"

using namespace sorvane;
using nlohmann::json;

namespace {

std::set<std::string> named_by(const json& bundle, bool strip) {
  std::set<std::string> out;
  const json* findings = app::state::report_findings(bundle);
  if (!findings) return out;
  for (const json& f : *findings) {
    const std::string* kind = app::state::text_member(f, "kind");
    if (strip && (!kind || *kind != "worktree")) continue;
    if (const std::string* id = app::state::text_member(f, "id")) out.insert(*id);
    if (!strip) continue;
    if (const std::string* path = app::state::text_member(f, "path")) out.insert(*path);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::fields(fuzz::bytes(data, size), 2);
  const json arg = json::parse(parts[0], nullptr, false);
  if (arg.is_discarded()) return 0;
  const auto request = app::reclaim::read_reclaim_request(arg);
  if (!request) {
    FUZZ_CHECK(!request.error().empty());
    return 0;
  }
  std::optional<json> last_scan;
  if (json stored = json::parse(parts[1], nullptr, false); !stored.is_discarded()) last_scan = std::move(stored);
  if (app::reclaim::refuse_request(*request, last_scan)) return 0;

  FUZZ_CHECK(!request->ids.empty() && last_scan);
  const auto known = named_by(*last_scan, request->strip_artifacts);
  for (const std::string& id : request->ids) {
    FUZZ_CHECK(id.find_first_of("*?") == std::string::npos);
    FUZZ_CHECK(known.count(id));
  }

  app::reclaim::CleanJob job;
  job.ids = request->ids;
  job.scopes = request->scopes;
  job.include_expensive = request->include_expensive;
  job.strip_artifacts = request->strip_artifacts;
  job.roots = {"/home/u/src"};
  FUZZ_CHECK(!app::reclaim::refuse_unbounded_job(job));
  const auto args = app::reclaim::clean_args(job, app::state::CliLocation{"/bin/sorvane", "1.0.0", true, true, "env"});
  std::vector<std::string> only;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--only") only.push_back(args[++i]);
  FUZZ_CHECK(only == request->ids);
  FUZZ_CHECK(!args.empty() && args.front() == "clean");
  return 0;
}
