#pragma once
// The two user-given limits of a cleanup: wildcard patterns (--only) and a
// minimum age (--older-than), and the texts and idle days they are tested on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorvane/model.h"

namespace sorvane::clean {

// The texts a finding's patterns are tried against, in order: id, kind, path,
// the details "name" (when a string), the path's final component. Duplicates
// stay.
std::vector<std::string> candidates_of(const Finding& f);

// Whole-text wildcard match over Unicode characters: "*" is any run (also
// across "/"), "?" exactly one character, everything else itself; case
// matters.
bool glob_match(std::string_view pattern, std::string_view text);

// True when `patterns` is empty or some pattern matches some candidate.
bool matches_any(const std::vector<std::string>& patterns, const std::vector<std::string>& candidates);

// "90d", "12w", "6mo", "1y", "3 weeks", a bare number of days; nothing for
// anything else or on overflow.
std::optional<std::uint64_t> parse_age_days(std::string_view text);

// The details "idle_days" when it is an integer (negative taken as 0), else
// whole days since last_activity (0 when in the future), else nothing.
std::optional<std::uint64_t> idle_days_of(const Finding& f, std::int64_t now_secs);

// The age test: passes when there is no limit, or the idle days reach it.
bool old_enough(const Finding& f, std::optional<std::uint64_t> older_than_days, std::int64_t now_secs);

}  // namespace sorvane::clean
