/*
 * Runs the worktree scan directly, without a detector list, and returns its JSON or text report.
 * run resolves the folders, takes the prepared settings from a RunContext, scans, and sends
 * warnings and the optional profile to standard error before it builds the output.
 */
#include "commands/worktrees.h"

#include <exception>
#include <string>

#include "base/utf8.h"
#include "commands/run_context.h"
#include "report/git_timeouts.h"
#include "report/roots.h"
#include "report/worktrees_report.h"
#include "sorvane/worktree/scan.h"
#include "term/output.h"
#include "term/progress.h"

namespace sorvane::cli::commands::worktrees {

CommandResult run(const ScanArgs& args, const GlobalArgs& global) {
  const auto home = report::home_dir();
  auto roots = report::resolve_roots(args.roots, home);
  if (!roots) return fail(ErrorChain(std::move(roots).error()));

  RunContext ctx(global, home, {*roots, args.days, args.depth, !args.net.no_gh && !args.net.offline, {}});
  const term::PathShortener& shortener = ctx.shortener;
  const term::Painter& err_painter = ctx.err;
  const auto& reporter = ctx.reporter;
  auto options = worktree::ScanOptions::make(*roots);
  // These values come from ctx.scan and not from args, so the depth is already clamped to 32 bits.
  options.max_depth = ctx.scan.max_depth;
  options.dormant_after_days = ctx.scan.dormant_after_days;
  options.use_gh = ctx.scan.use_gh;
  options.skip_paths = ctx.skip_paths;
  auto scanned = worktree::scan(options, *ctx.scan.progress);
  // Clearing comes before the error check, so a failed scan leaves no progress line behind either,
  // and before the warnings, which then print plainly.
  ctx.finish_progress();
  if (!scanned) return fail(ErrorChain(std::move(scanned).error()));
  const worktree::WorktreeScan& scan = *scanned;

  for (const auto& missing : scan.missing_roots)
    term::Reporter::warn(reporter.get(), err_painter, "skipping " + lossy_utf8(missing) + " (not a folder)");
  report::warn_git_timeouts(reporter.get(), err_painter, shortener, scan.git_timeouts);
  if (global.profile) term::to_stderr(report::profile_block(scan, err_painter));

  if (args.json) {
    try {
      return Output{write_report(scan.to_report()) + "\n", false};
    } catch (const std::exception& e) {
      return fail(ErrorChain::other(std::string("could not write the report: ") + e.what()));
    }
  }
  const term::Painter out_painter(term::color_enabled(global.no_color, term::is_terminal(1)));
  // top and all affect only this table; the JSON report above is built without them.
  return Output{report::render_table(scan, {args.days, args.top, args.all}, out_painter, shortener), false};
}

CommandResult command(const cli_tree::Cli& cli) { return run(std::get<ScanArgs>(*cli.command), cli.global); }

}  // namespace sorvane::cli::commands::worktrees
