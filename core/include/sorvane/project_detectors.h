#pragma once
// The two detectors that report on git projects. Neither scans by itself:
// both read the one project scan of their context, computed by whichever
// asks first, so the folder tree is walked once for both.

#include <memory>

#include "sorvane/detector.h"
#include "sorvane/projects/scan.h"

namespace sorvane {

// Dormant linked worktrees and their stale records.
class WorktreeDetector final : public Detector {
 public:
  std::string_view id() const override { return kWorktreeDetectorId; }
  Category category() const override { return Category::Worktrees; }
  Result<std::vector<Finding>> scan(const ScanContext& ctx) const override;
  Result<DetectorOutput> run(const ScanContext& ctx) const override;
};

// Git-ignored build and dependency folders of idle projects.
class ArtifactDetector final : public Detector {
 public:
  std::string_view id() const override { return kArtifactDetectorId; }
  Category category() const override { return Category::Artifacts; }
  Result<std::vector<Finding>> scan(const ScanContext& ctx) const override;
};

namespace detectors {

// WorktreeDetector, then ArtifactDetector.
DetectorList project_detectors();

// The context's project scan, run on first use and kept for the context's
// life whatever its outcome; a failure comes back as a Shared error, so every
// reader reports the same one.
Result<std::shared_ptr<const ProjectScan>> shared_project_scan(const ScanContext& ctx);

}  // namespace detectors
}  // namespace sorvane
