/*
 * Builds the state that one command run shares and runs a detector list over it. The constructor
 * turns the options into the scan context and ties its progress to the reporter; run_detectors
 * then scans with that context and clears the progress line on success and on a thrown exception
 * alike.
 */
#include "commands/run_context.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "report/roots.h"
#include "sorvane/walk.h"
#include "term/output.h"

namespace sorvane::cli::commands {

// Members are initialized in the order the header declares them: home precedes shortener and scan,
// which read it, and shortener and err precede reporter.
RunContext::RunContext(const GlobalArgs& global, std::optional<std::string> h, const ScanScope& scope)
    : home(std::move(h)),
      shortener(home),
      err(term::color_enabled(global.no_color, term::is_terminal(2))),
      skip_paths(walk::canonical_skip_paths(global.skip)),
      reporter(term::Reporter::create(global.progress, report::roots_label(scope.roots, shortener), err)),
      scan(scope.roots, home.value_or(std::string())) {
  scan.dormant_after_days = scope.days;
  // A larger depth is clamped to the 32-bit maximum; a bare cast would wrap and turn 4294967296
  // into 0.
  scan.max_depth =
      static_cast<std::uint32_t>(std::min<std::size_t>(scope.depth, std::numeric_limits<std::uint32_t>::max()));
  scan.use_gh = scope.use_gh;
  scan.skip_paths = skip_paths;
  scan.progress = &term::progress_sink(reporter.get());
  if (reporter && !scope.message.empty()) reporter->set_message(std::string(scope.message));
}

void RunContext::finish_progress() {
  if (reporter) reporter->finish_and_clear();
}

void RunContext::warn(std::string_view text) const { term::Reporter::warn(reporter.get(), err, text); }

Result<ScanRun, ErrorChain> run_detectors(const DetectorList& list, RunContext& run) {
  try {
    ScanRun result = detectors::run(list, run.scan);
    run.finish_progress();
    return result;
  } catch (const std::exception& e) {
    run.finish_progress();
    return fail(ErrorChain::other(std::string("a detector stopped unexpectedly: ") + e.what()));
  }
}

}  // namespace sorvane::cli::commands
