#include "report/git_timeouts.h"

namespace sorvane::cli {

void warn_git_timeouts(const Reporter* reporter, const ui::Painter& stderr_painter,
                       const ui::PathShortener& shortener, const std::vector<std::string>& folders) {
  for (const auto& folder : folders)
    Reporter::warn(reporter, stderr_painter,
                   "git did not finish in time in " + shortener.shorten(folder) +
                       "; no more git commands were run there, so its results may be incomplete");
}

}  // namespace sorvane::cli
