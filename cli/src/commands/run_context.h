#pragma once
// One command run's context, built once by `scan`, `caches` and `clean`:
// the home folder, the stderr painter, the progress reporter, the skip
// paths and the stop flag, and the core's scan context made from them.
// Nothing here is process-wide, so one process can run two scans with
// different skip lists one after the other.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "errors.h"
#include "options.h"
#include "sorvane/detector.h"
#include "sorvane/detectors.h"
#include "term/progress.h"
#include "term/ui.h"

namespace sorvane::cli::commands {

// The progress message of a run that checks the machine-wide part alone.
inline constexpr std::string_view kCachesMessage = "Checking caches, AI models, Docker, Xcode and editors";

// What a command asks of its scan.
struct ScanScope {
  std::vector<std::string> roots;  // resolved; empty for the machine-wide part alone
  std::uint64_t days = 30;
  std::size_t depth = 8;
  bool use_gh = false;
  std::string_view message;  // the reporter's first message; empty: none
};

class RunContext {
 public:
  RunContext(const GlobalArgs& global, std::optional<std::string> home, const ScanScope& scope);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  const std::optional<std::string> home;
  const term::PathShortener shortener;
  const term::Painter err;                    // standard error's painter
  const std::vector<std::string> skip_paths;  // canonical, from --skip
  std::unique_ptr<term::Reporter> reporter;   // null when progress is off
  ScanContext scan;                           // roots, skip paths and progress set
  // Set by an interrupt; a cleanup stops before its next item.
  std::atomic<bool> stop{false};

  // Clears the progress line (once it is done, warnings print plainly).
  void finish_progress();
  void warn(std::string_view text) const;
};

// Runs the detectors on the context's scan. A detector that throws fails the
// command with an internal error instead of ending the process.
Result<ScanRun, ErrorChain> run_detectors(const DetectorList& list, RunContext& run);

}  // namespace sorvane::cli::commands
