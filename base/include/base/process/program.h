#pragma once
// Finding the program a runner starts. Only absolute PATH entries count: an
// empty or relative entry would make the current folder (often a repository
// being scanned) a place programs are taken from.

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::process {

// A regular file (symbolic links followed) with any of its three execute bits
// set. Whether this user may execute it is left to the start itself.
bool is_executable_file(const std::string& path);

// The program's absolute path. A name with a "/" must itself be absolute and
// executable; a bare name is joined to each absolute entry of `path_var`
// (colon-separated) in order. None without a search path or a match.
std::optional<std::string> find_program(std::string_view name,
                                        std::optional<std::string_view> path_var);

}  // namespace sorvane::process
