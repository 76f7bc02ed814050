#pragma once
// The one warning a scan gives for each folder where git ran past its time
// limit: the runner stops asking git about that folder, so what the report
// shows for it may be incomplete, and the user should know why.

#include <string>
#include <vector>

#include "term/progress.h"
#include "term/ui.h"

namespace sorvane::cli::report {

void warn_git_timeouts(const term::Reporter* reporter, const term::Painter& stderr_painter,
                       const term::PathShortener& shortener, const std::vector<std::string>& folders);

}  // namespace sorvane::cli::report
