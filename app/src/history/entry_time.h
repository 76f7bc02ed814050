#pragma once
// The time of a line of the command-line program's action log, as Unix
// seconds. The program writes "YYYY-MM-DDTHH:MM:SSZ"; this reader is looser
// on purpose and fixed in its looseness, so that the grouping and the record
// ids of the history do not change with a stricter parser: the field values
// are not range-checked, a signed field goes through the same arithmetic,
// and anything between the seconds and the final "Z" (a fraction) is ignored.

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane::app::history {

// Needs at least 20 bytes, "-" at byte 4, "T" at byte 10 and "Z" last. Year
// (bytes 0-3), month, day, hour, minute and second (two bytes each at 5, 8,
// 11, 14, 17) are decimal numbers that may carry one leading "+" or "-".
// Nothing when any of that fails.
std::optional<std::int64_t> entry_time_secs(std::string_view ts);

}  // namespace sorvane::app::history
