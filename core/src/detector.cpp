/*
 * Holds the shared project scan result, computed at most once successfully and then handed out by
 * reference, and the default Detector::run, which wraps plain scan findings in a DetectorOutput.
 */
#include "sorvane/detector.h"

#include "base/rfc3339.h"

namespace sorvane {

ProjectScanOutcome ProjectScanOutcome::success(std::shared_ptr<const ProjectScan> scan, ProjectScanSummary summary) {
  ProjectScanOutcome o;
  o.scan = std::move(scan);
  o.summary = std::move(summary);
  return o;
}

ProjectScanOutcome ProjectScanOutcome::failure(Error error) {
  ProjectScanOutcome o;
  o.error = std::make_shared<const Error>(std::move(error));
  return o;
}

const ProjectScanOutcome& ProjectScanCell::get_or_init(const std::function<ProjectScanOutcome()>& init) const {
  // If init throws, the flag stays unset and the next caller tries again.
  std::call_once(once_, [&] {
    value_ = init();
    // Set after value_ is written: a reader in get() that sees true also sees the finished value.
    set_.store(true, std::memory_order_release);
  });
  return value_;
}

const ProjectScanOutcome* ProjectScanCell::get() const {
  return set_.load(std::memory_order_acquire) ? &value_ : nullptr;
}

ScanContext::ScanContext(std::vector<std::string> r, std::string h)
    : roots(std::move(r)), home(std::move(h)), now(now_secs()), progress(&NoProgress::instance()) {}

Result<DetectorOutput> Detector::run(const ScanContext& ctx) const {
  auto found = scan(ctx);
  if (!found) return fail(std::move(found).error());
  DetectorOutput out;
  out.findings = std::move(found).value();
  return out;
}

}  // namespace sorvane
