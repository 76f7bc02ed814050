/*
 * Gives one warning for each listed folder, in list order, with its path shortened for display; an
 * empty list gives none, so callers need not test for it.
 */
#include "report/git_timeouts.h"

namespace sorvane::cli::report {

void warn_git_timeouts(const term::Reporter* reporter, const term::Painter& stderr_painter,
                       const term::PathShortener& shortener, const std::vector<std::string>& folders) {
  for (const auto& folder : folders)
    term::Reporter::warn(reporter, stderr_painter,
                   "git did not finish in time in " + shortener.shorten(folder) +
                       "; no more git commands were run there, so its results may be incomplete");
}

}  // namespace sorvane::cli::report
