#pragma once
// The scan driver: runs a list of detectors side by side and merges their
// results, in list order, into one report.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sorvane/detector.h"

namespace sorvane {

struct DetectorRun {
  std::optional<Error> error;  // set when the detector failed
  std::chrono::nanoseconds elapsed{0};  // start until its results were reported
  std::string id;
  std::uint64_t findings = 0;  // 0 when it failed
  Category category = Category::Artifacts;
};

struct ScanRun {
  Report report;
  std::vector<DetectorRun> runs;  // one per detector, in list order
  std::chrono::nanoseconds elapsed{0};
  std::shared_ptr<const ProjectScan> scan;  // when the shared project scan ran and succeeded

  // Runs exist and every one failed.
  bool all_failed() const;
  // Some run is a project detector ("worktrees", "artifacts") and every such run failed.
  bool project_detectors_failed() const;
};

namespace detectors {

// Never fails as a whole: each detector's failure stays in its run. A
// detector that throws is not a failure: its exception reaches the caller
// once every detector thread has ended.
ScanRun run(const DetectorList& list, const ScanContext& ctx);

}  // namespace detectors
}  // namespace sorvane
