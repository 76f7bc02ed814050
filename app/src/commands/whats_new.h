#pragma once
// Whether the web UI shows what changed since the version the user saw
// last, from the marker `last-seen-version` in the data folder, and the
// version comparison it uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::app::commands {

// The first three pieces of `version` split at ".", "-" and "+", each its
// decimal value, or 0 when it is empty, holds anything but ASCII digits or
// does not fit 64 bits. Lists compare element-wise, a prefix being lesser.
std::vector<std::uint64_t> version_parts(std::string_view version);

// The version the user saw last when older than `current`; "earlier" when
// the marker is unusable but settings.json or last-scan.json exists;
// otherwise null (a fresh installation, or a marker naming the same or a
// later version, then records `current`).
std::optional<std::string> whats_new(const std::string& data_dir, const std::string& current);

// Records `current` in the marker; a failure is ignored.
void dismiss_whats_new(const std::string& data_dir, const std::string& current);

}  // namespace sorvane::app::commands
