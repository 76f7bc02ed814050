/*
 * Runs each detector on a thread of its own and merges what they return into one report. Every
 * thread fills its own slot, so the slots need no lock, and they are read only after all threads
 * are joined. Progress is reported from the threads in completion order, while the merge follows
 * the list, so the order of findings does not depend on timing. A detector that returns an error
 * is recorded in its run; one that throws ends the whole scan.
 */
#include "sorvane/detectors.h"

#include <exception>
#include <system_error>
#include <thread>

#include "base/paths.h"

namespace sorvane {

namespace {

using Clock = std::chrono::steady_clock;

// What one detector thread leaves behind for the merge.
struct Slot {
  std::chrono::nanoseconds elapsed{0};
  std::optional<Result<DetectorOutput>> result;
  std::exception_ptr thrown;
};

// Nothing may escape from here, since an exception leaving a thread's function terminates the
// process. It is kept in the slot for the caller to rethrow.
void run_one(const Detector& d, const ScanContext& ctx, Slot& slot) {
  const auto start = Clock::now();
  try {
    auto result = d.run(ctx);
    std::optional<std::string> message;
    std::uint64_t count = 0;
    if (result)
      count = result->findings.size();
    else
      message = result.error().message();
    // Reported from this thread as soon as it is done: completion order.
    ctx.progress->detector_finished(d.id(), d.category(), count, message);
    if (result) ctx.progress->detector_findings(d.id(), d.category(), result->findings);
    // Moved last, because the progress calls above still read the findings.
    slot.result.emplace(std::move(result));
  } catch (...) {
    slot.thrown = std::current_exception();
  }
  slot.elapsed = Clock::now() - start;
}

void add_missing_root(std::vector<std::string>& merged, const std::string& root) {
  for (const auto& m : merged)
    if (paths_equal(m, root)) return;
  merged.push_back(root);
}

}  // namespace

bool ScanRun::all_failed() const {
  // No runs is not a failure; without this test the loop would fall through to true.
  if (runs.empty()) return false;
  for (const auto& r : runs)
    if (!r.error) return false;
  return true;
}

// True only if at least one of the two project detectors ran and each that ran failed.
bool ScanRun::project_detectors_failed() const {
  bool any = false;
  for (const auto& r : runs) {
    if (r.id != kWorktreeDetectorId && r.id != kArtifactDetectorId) continue;
    any = true;
    if (!r.error) return false;
  }
  return any;
}

namespace detectors {

ScanRun run(const DetectorList& list, const ScanContext& ctx) {
  const auto start = Clock::now();
  // Sized before any thread starts, because the threads hold references into it.
  std::vector<Slot> slots(list.size());
  std::vector<std::thread> threads(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      threads[i] = std::thread(run_one, std::cref(*list[i]), std::cref(ctx), std::ref(slots[i]));
    } catch (const std::system_error& e) {
      // No thread to give: this detector fails in its place; the others run.
      const Detector& d = *list[i];
      Error err = Error::thread_pool(e.what());
      ctx.progress->detector_finished(d.id(), d.category(), 0, err.message());
      slots[i].result.emplace(fail(std::move(err)));
    }
  }
  // Joins all threads before any rethrow: destroying a thread that is still joinable would
  // terminate the process. If several threw, the first in list order wins.
  for (auto& t : threads)
    if (t.joinable()) t.join();
  for (auto& s : slots)
    if (s.thrown) std::rethrow_exception(s.thrown);

  ScanRun out;
  Skipped skipped;
  std::vector<std::string> scanned_roots;
  // The shared scan's skip counts are the starting point, and each detector's own are added below.
  // Without a successful scan the roots are reported as they were given.
  if (const ProjectScanOutcome* cell = ctx.project_scan.get(); cell && cell->ok()) {
    out.scan = cell->scan;
    skipped.missing_roots = cell->summary.missing_roots;
    skipped.permission_denied = cell->summary.permission_denied;
    skipped.other_errors = cell->summary.other_errors;
    scanned_roots = cell->summary.resolved_roots;
  } else {
    scanned_roots = ctx.roots;
  }

  std::vector<Finding> findings;
  std::vector<StaleMetadata> stale;
  out.runs.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Detector& d = *list[i];
    // Holds a value by now: run_one filled it, the failed thread start did, or the rethrow above
    // has left the function.
    Result<DetectorOutput>& result = *slots[i].result;
    DetectorRun run;
    run.elapsed = slots[i].elapsed;
    run.id = std::string(d.id());
    run.category = d.category();
    if (result) {
      DetectorOutput& o = result.value();
      run.findings = o.findings.size();
      findings.insert(findings.end(), std::make_move_iterator(o.findings.begin()),
                      std::make_move_iterator(o.findings.end()));
      stale.insert(stale.end(), o.stale.begin(), o.stale.end());
      skipped.permission_denied += o.skipped.permission_denied;
      skipped.other_errors += o.skipped.other_errors;
      for (const auto& root : o.skipped.missing_roots) add_missing_root(skipped.missing_roots, root);
    } else {
      run.error = result.error();
    }
    out.runs.push_back(std::move(run));
  }

  out.report = Report::make(std::move(scanned_roots), ctx.dormant_after_days, std::move(findings),
                            std::move(stale), std::move(skipped));
  out.elapsed = Clock::now() - start;
  return out;
}

}  // namespace detectors
}  // namespace sorvane
