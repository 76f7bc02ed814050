#pragma once
// Where the command-line program is and what that copy supports, as the
// locator found it and the state keeps it; its compact JSON form is the
// payload of "sorv://cli", the reply of `locate_cli` and the `cli` value of
// `bootstrap`.

#include <optional>
#include <string>

namespace sorvane::app::state {

struct CliLocation {
  std::string path;     // as text (invalid UTF-8 replaced)
  std::string version;  // second word of `--version`
  bool progress = false;  // `scan --help` mentions "--progress"
  bool skip = false;      // ... and "--skip"
  std::string source;   // "settings", "env", "bundled" or "path"
  bool operator==(const CliLocation&) const = default;
};

// {"path":..,"version":..,"progress":..,"skip":..,"source":..} or null.
std::string serialize_cli_location(const std::optional<CliLocation>& location);

}  // namespace sorvane::app::state
