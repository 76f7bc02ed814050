#pragma once
// Where the positional ROOTS of `scan`, `worktrees` and `clean` become the
// folders to scan, and how a path is drawn as a table cell.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sorvane/error.h"
#include "term/ui.h"

namespace sorvane::cli::report {

// HOME when set and not empty, else the password database's entry, else none.
std::optional<std::string> home_dir();

// "~" and "~/..." expand to the home folder; everything else is made
// absolute without touching the disk. No roots: the home folder alone, or
// the core error no_home_dir. Duplicates stay; the scan removes them.
Result<std::vector<std::string>, Error> resolve_roots(const std::vector<std::string>& roots,
                                                      const std::optional<std::string>& home);

// The roots shortened and joined by ", ", for the progress line and headings.
std::string roots_label(const std::vector<std::string>& roots, const term::PathShortener& shortener);

enum class Dim { Folder, Whole };

// With Dim::Folder, the part up to the last "/" is dim and the name plain.
std::string path_cell(std::string_view text, const term::Painter& painter, Dim dim = Dim::Folder);

}  // namespace sorvane::cli::report
