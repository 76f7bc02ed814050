#pragma once
// A detector is one independent source of findings; all detectors of a scan
// share one ScanContext and run side by side, each on a thread of its own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sorvane/error.h"
#include "sorvane/model.h"
#include "sorvane/progress.h"

namespace sorvane {

struct ProjectScan;  // the shared scan of the two project detectors

inline constexpr std::string_view kWorktreeDetectorId = "worktrees";
inline constexpr std::string_view kArtifactDetectorId = "artifacts";

// What the driver needs from a successful project scan, handed over by
// whoever computes it so the driver never looks inside a ProjectScan.
struct ProjectScanSummary {
  std::vector<std::string> resolved_roots;  // become the report's scanned_roots
  std::vector<std::string> missing_roots;
  std::uint64_t permission_denied = 0;  // folders the discovery walk could not read
  std::uint64_t other_errors = 0;
};

// Exactly one of `scan` and `error` is set.
struct ProjectScanOutcome {
  std::shared_ptr<const ProjectScan> scan;
  ProjectScanSummary summary;
  std::shared_ptr<const Error> error;

  static ProjectScanOutcome success(std::shared_ptr<const ProjectScan> scan, ProjectScanSummary summary);
  static ProjectScanOutcome failure(Error error);
  bool ok() const { return scan != nullptr; }
};

// Goes once from empty to set and never back, whatever the outcome: the
// costly project scan runs once per context however many detectors ask.
class ProjectScanCell {
 public:
  ProjectScanCell() = default;
  ProjectScanCell(const ProjectScanCell&) = delete;
  ProjectScanCell& operator=(const ProjectScanCell&) = delete;

  // Runs `init` exactly once; concurrent callers wait for it and all get the
  // stored value. If `init` throws, the cell stays empty and the exception
  // reaches that caller.
  const ProjectScanOutcome& get_or_init(const std::function<ProjectScanOutcome()>& init) const;
  // The stored value, or null while the cell is empty.
  const ProjectScanOutcome* get() const;

 private:
  mutable std::once_flag once_;
  mutable std::atomic<bool> set_{false};
  mutable ProjectScanOutcome value_;
};

struct ScanContext {
  // The defaults of a scan; `now` is read from the clock here.
  ScanContext(std::vector<std::string> roots, std::string home);
  ScanContext(const ScanContext&) = delete;
  ScanContext& operator=(const ScanContext&) = delete;

  std::vector<std::string> roots;  // as the caller gives them
  std::string home;                // empty when unknown
  std::int64_t now = 0;            // Unix seconds, fixed for the whole scan
  const Progress* progress;        // never null
  std::uint64_t dormant_after_days = 30;
  std::uint32_t max_depth = 8;
  bool use_gh = false;
  std::vector<std::string> skip_paths;  // never walked; canonical (walk::canonical_skip_paths)
  ProjectScanCell project_scan;
};

struct DetectorOutput {
  std::vector<Finding> findings;  // in the detector's own order
  std::vector<StaleMetadata> stale;
  Skipped skipped;
};

// Used through a shared reference from a thread of its own: implementations
// must be safe to share between threads.
class Detector {
 public:
  virtual ~Detector() = default;
  virtual std::string_view id() const = 0;
  virtual Category category() const = 0;
  virtual Result<std::vector<Finding>> scan(const ScanContext& ctx) const = 0;
  // By default the findings of `scan` with no stale records and nothing skipped.
  virtual Result<DetectorOutput> run(const ScanContext& ctx) const;
};

using DetectorList = std::vector<std::unique_ptr<Detector>>;

}  // namespace sorvane
