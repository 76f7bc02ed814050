#pragma once
// The pages' own errors: "{window} window: {message}" (the message cut to
// 4000 characters) on stderr and, while the run's note budget lasts
// (crash_log.h), in the crash log. The user sees nothing.

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane::app::commands {

inline constexpr std::size_t kReportedChars = 4000;

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count);

void report_error(const std::string& window, std::string_view message);

}  // namespace sorvane::app::commands
