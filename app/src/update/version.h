#pragma once
// Release versions as the update feed writes them ("1.2.3", "v1.2.3-rc.1",
// "1.2.3+build") and their precedence, so the updater offers only a release
// strictly newer than the running one.

#include <optional>
#include <string_view>

#include "context/app_context.h"

namespace sorvane::app::update {

// None when the text is not major.minor.patch with optional pre-release and
// build parts.
std::optional<context::SemVer> parse_version(std::string_view text);

// Semantic-version precedence: a pre-release sorts before its release, the
// build part is ignored.
bool is_newer(const context::SemVer& candidate, const context::SemVer& current);

}  // namespace sorvane::app::update
