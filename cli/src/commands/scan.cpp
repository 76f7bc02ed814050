/*
 * Runs the detectors for one scan and returns the text for standard output, as JSON or as the
 * rendered report. run resolves the roots, builds the RunContext, picks the detector list and
 * turns the result into warnings, an optional profile block and the report; command wraps that
 * text for dispatch. A run that counts as failed returns its error before the warnings about
 * single detectors are printed.
 */
#include "commands/scan.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/parse_int.h"
#include "commands/run_context.h"
#include "report/git_timeouts.h"
#include "report/roots.h"
#include "report/scan_report.h"
#include "sorvane/all_detectors.h"
#include "sorvane/detectors.h"
#include "sorvane/git.h"
#include "sorvane/project_detectors.h"
#include "term/hint.h"
#include "term/output.h"
#include "term/progress.h"

namespace sorvane::cli::commands::scan {

namespace {


// The first recorded error, in run order, stands for the whole failure; the general error is used
// only when no run holds one.
ErrorChain failure_of(const ScanRun& run) {
  for (const auto& r : run.runs)
    if (r.error) return ErrorChain(*r.error);
  return errors::fail("all_detectors_failed", "every detector failed",
                      "check that the folders exist and that `git --version` works; `sorvane caches` checks the "
                      "machine-wide part on its own");
}

}  // namespace

// Without a project scan the phase list stays empty and the counter line is left out, but the
// total and the detector times are still printed.
std::string render_profile(const ScanRun& run, const term::Painter& painter) {
  const auto dim = term::style::dimmed();
  const ProjectScan* project = run.scan.get();

  std::string phases;
  if (project) {
    for (const auto& t : project->timings) {
      if (!phases.empty()) phases += painter.paint(" · ", dim);
      if (t.phase == Phase::Size || t.phase == Phase::Artifacts) phases += "∥ ";
      phases += std::string(phase_text(t.phase)) + " " +
                painter.paint(fmt::format("{:.2f}s", term::seconds(t.elapsed)), term::style::bold());
    }
  }
  std::string out = painter.paint("profile", term::TextStyle::fg(term::NamedColor::Magenta).bolded()) + " " + phases +
                    " " + painter.paint("·", dim) + " total " +
                    painter.paint(fmt::format("{:.2f}s", term::seconds(run.elapsed)), term::style::bold()) + "\n";

  // The detectors overlap in time, so these figures can add up to more than the total: two of
  // 1.00s each may fit into 1.10s.
  std::string detectors;
  for (const auto& r : run.runs) {
    if (!detectors.empty()) detectors += " · ";
    detectors += fmt::format("{} {:.2f}s", r.id, term::seconds(r.elapsed));
  }
  out += painter.paint("        detectors (concurrent): " + detectors, dim) + "\n";

  if (project) {
    // Size read errors are counted separately by the worktree scan and the project scan; the last
    // figure on the line is their saturating sum.
    const auto& w = project->worktree_scan;
    out += painter.paint(
               fmt::format("        {} · {} · {} · {} artifact candidates · {} git calls on {} threads · {} gh calls · "
                           "{} size read errors",
                           report::counted(w.stats.folders, "folder", "folders"),
                           report::counted(project->repo_count, "repo", "repos"),
                           report::counted(w.worktrees.size(), "worktree", "worktrees"),
                           term::thousands(project->artifact_candidates), term::thousands(project->git_calls),
                           git::default_concurrency(), term::thousands(w.gh_calls),
                           term::thousands(saturating_add(w.size_errors, project->size_errors))),
               dim) +
           "\n";
  }
  return out;
}

Result<std::string, ErrorChain> run(const ScanCmdArgs& args, const GlobalArgs& global) {
  const auto home = report::home_dir();
  auto roots = report::resolve_roots(args.scan.roots, home);
  if (!roots) return fail(ErrorChain(std::move(roots).error()));

  // Either no_gh or offline alone turns gh off. The empty message leaves the reporter without a
  // first message.
  RunContext ctx(global, home,
                           {*roots, args.scan.days, args.scan.depth, !args.scan.net.no_gh && !args.scan.net.offline, {}});
  const term::PathShortener& shortener = ctx.shortener;
  const term::Painter& err = ctx.err;

  if (!home && !args.no_system) ctx.warn("home folder unknown; skipping caches, AI models, Docker and Xcode");

  // An unknown home folder gives the same list as no_system; the warning above is for the user who
  // did not ask for that.
  const DetectorList list = args.no_system || !home ? detectors::project_detectors() : detectors::all_detectors();
  auto ran = run_detectors(list, ctx);
  if (!ran) return fail(std::move(ran).error());
  const ScanRun& result = *ran;

  // This comes before the warnings, so a failed run reports one error instead of a warning for
  // each detector as well. Past this point a detector's error is only a warning, and the report is
  // built from what the others found.
  if (result.all_failed() || result.project_detectors_failed()) return fail(failure_of(result));

  for (const auto& r : result.runs)
    if (r.error) ctx.warn(r.id + " scan failed: " + r.error->message());
  for (const auto& path : result.report.skipped.missing_roots)
    ctx.warn("skipping " + lossy_path(path) + " (not a folder)");
  if (result.scan) report::warn_git_timeouts(ctx.reporter.get(), err, shortener, result.scan->git_timeouts);

  if (global.profile) term::to_stderr(render_profile(result, err));

  if (args.scan.json) {
    // Nothing has been written to standard output yet, so an exception here becomes an ordinary
    // error instead of a truncated document.
    try {
      return write_report(result.report) + "\n";
    } catch (const std::exception& e) {
      return fail(ErrorChain::other(std::string("could not write the JSON report: ") + e.what()));
    }
  }

  // This painter depends on descriptor 1 while ctx.err depends on 2, so colour is decided
  // separately for a redirected report and for warnings on the terminal.
  const term::Painter painter(term::color_enabled(global.no_color, term::is_terminal(1)));
  std::string text = report::render(result, args.scan, painter, shortener);
  if (result.report.summary.reclaimable_bytes > 0 && term::hint_enabled_now(false, global.progress))
    text += term::hint_line(painter);
  return text;
}

// std::get throws if the variant holds another command's arguments, so the table's name and the
// parsed type must agree. Detector errors that were only warned about leave failed_items false.
CommandResult command(const cli_tree::Cli& cli) {
  auto text = run(std::get<ScanCmdArgs>(*cli.command), cli.global);
  if (!text) return fail(std::move(text).error());
  return Output{std::move(*text), false};
}

}  // namespace sorvane::cli::commands::scan
