/*
 * Runs every detector at the same time, one thread each, and merges what they find into a single
 * sorted list. Each thread writes only to its own slot, so the slots need no lock, and they are
 * read only after all threads have been joined. A detector that throws leaves an empty slot and
 * affects no other.
 */
#include "sorvane/system/run.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

namespace sorvane::system {

SystemDetector::SystemDetector(std::string id, Category category, std::shared_ptr<const SystemEnv> env,
                               DetectorFn fn)
    : id_(std::move(id)), category_(category), env_(std::move(env)), fn_(std::move(fn)) {}

// The environment is dereferenced without a check, so a detector must be built with a non-null
// one.
Result<std::vector<Finding>> SystemDetector::scan(const ScanContext& ctx) const { return fn_(*env_, ctx); }

// Largest first, then by id. The sort is stable, so findings equal in both keep the order of the
// detector list.
void sort_findings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
    return a.id < b.id;
  });
}

namespace {

// Stays at returned = false when the detector threw. One that reported an error still counts as
// returned and gets a timing, with no findings.
struct Slot {
  bool returned = false;
  std::chrono::nanoseconds elapsed{0};
  std::vector<Finding> findings;
};

// Runs on several threads at once, so the progress object gets calls from different detectors at
// the same time. Nothing may escape this function: an exception that leaves a thread's function
// ends the whole process.
void run_one(const Detector& d, const ScanContext& ctx, Slot& slot) {
  try {
    const auto start = std::chrono::steady_clock::now();
    auto result = d.scan(ctx);
    if (result.ok()) {
      ctx.progress->detector_finished(d.id(), d.category(), result->size(), std::nullopt);
      ctx.progress->detector_findings(d.id(), d.category(), *result);
      // Moved only after the progress calls, which still need the findings.
      slot.findings = std::move(*result);
    } else {
      ctx.progress->detector_finished(d.id(), d.category(), 0, result.error().message());
    }
    slot.elapsed = std::chrono::steady_clock::now() - start;
    slot.returned = true;
  } catch (...) {
    // A detector that blew up contributes nothing and is not reported.
    slot = Slot{};
  }
}

}  // namespace

RunOutput run(const DetectorList& list, const ScanContext& ctx) {
  // Sized up front and never resized, because the threads hold references into it.
  std::vector<Slot> slots(list.size());
  // A thread that was never started is not joinable, so the join loop passes over detectors that
  // ran in place.
  std::vector<std::thread> threads(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      threads[i] = std::thread(run_one, std::cref(*list[i]), std::cref(ctx), std::ref(slots[i]));
    } catch (const std::system_error&) {
      // No thread to give: run it here rather than lose its findings.
      run_one(*list[i], ctx, slots[i]);
    }
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();

  RunOutput out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!slots[i].returned) continue;
    out.timings.emplace_back(std::string(list[i]->id()), slots[i].elapsed);
    for (auto& f : slots[i].findings) out.findings.push_back(std::move(f));
  }
  sort_findings(out.findings);
  return out;
}

}  // namespace sorvane::system
