/*
 * Feeds a worktree detector and an artifact detector from one project scan. The first to ask runs
 * the scan through the cell in the context, and later callers read the stored outcome, so both
 * work from the same data or the same failure. Each detector then converts its own part of the
 * scan into findings.
 */
#include "sorvane/project_detectors.h"

#include <chrono>

namespace sorvane {
namespace detectors {
namespace {

worktree::ScanOptions options_of(const ScanContext& ctx) {
  auto options = worktree::ScanOptions::make(ctx.roots);
  // The time comes from the context, in seconds since the epoch, and not from the clock, so idle
  // times are counted from ctx.now.
  options.now = std::chrono::system_clock::time_point(std::chrono::seconds(ctx.now));
  options.max_depth = ctx.max_depth;
  options.dormant_after_days = ctx.dormant_after_days;
  options.use_gh = ctx.use_gh;
  options.skip_paths = ctx.skip_paths;
  return options;
}

ProjectScanOutcome compute(const ScanContext& ctx) {
  auto scanned = projects::scan(options_of(ctx), *ctx.progress);
  if (!scanned) return ProjectScanOutcome::failure(std::move(scanned).error());
  // From here the scan is read-only and jointly owned. w refers into the shared object, not into
  // the pointer, so it stays valid when the pointer is moved into the outcome.
  auto shared = std::make_shared<const ProjectScan>(std::move(scanned).value());
  const auto& w = shared->worktree_scan;
  ProjectScanSummary summary;
  summary.resolved_roots = w.roots;
  summary.missing_roots = w.missing_roots;
  summary.permission_denied = w.stats.permission_denied;
  summary.other_errors = w.stats.other_errors;
  return ProjectScanOutcome::success(std::move(shared), std::move(summary));
}

}  // namespace

Result<std::shared_ptr<const ProjectScan>> shared_project_scan(const ScanContext& ctx) {
  const ProjectScanOutcome& cell = ctx.project_scan.get_or_init([&] { return compute(ctx); });
  // The stored error stays in the cell. Each caller gets its own Shared wrapper, which still
  // reports the code and message of the error inside.
  if (!cell.ok()) return fail(Error::shared(cell.error));
  return cell.scan;
}

DetectorList project_detectors() {
  DetectorList list;
  list.push_back(std::make_unique<WorktreeDetector>());
  list.push_back(std::make_unique<ArtifactDetector>());
  return list;
}

}  // namespace detectors

Result<std::vector<Finding>> WorktreeDetector::scan(const ScanContext& ctx) const {
  auto shared = detectors::shared_project_scan(ctx);
  if (!shared) return fail(std::move(shared).error());
  std::vector<Finding> out;
  for (const auto& w : shared.value()->worktree_scan.worktrees) out.push_back(w.to_finding());
  return out;
}

// Gives the same findings as scan() plus the stale metadata, which is copied because the scan is
// shared and const.
Result<DetectorOutput> WorktreeDetector::run(const ScanContext& ctx) const {
  auto shared = detectors::shared_project_scan(ctx);
  if (!shared) return fail(std::move(shared).error());
  DetectorOutput out;
  const auto& ws = shared.value()->worktree_scan;
  for (const auto& w : ws.worktrees) out.findings.push_back(w.to_finding());
  out.stale = ws.stale;
  return out;
}

Result<std::vector<Finding>> ArtifactDetector::scan(const ScanContext& ctx) const {
  auto shared = detectors::shared_project_scan(ctx);
  if (!shared) return fail(std::move(shared).error());
  std::vector<Finding> out;
  for (const auto& p : shared.value()->projects) {
    // to_findings returns a new list, so its elements can be moved out although the project itself
    // is const.
    auto findings = p.to_findings();
    out.insert(out.end(), std::make_move_iterator(findings.begin()), std::make_move_iterator(findings.end()));
  }
  return out;
}

}  // namespace sorvane
