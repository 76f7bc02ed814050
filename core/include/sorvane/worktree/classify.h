#pragma once
// The verdict on one analysed worktree. Pure: the scan runs it on the git
// pool, and the cleanup engine runs it again on fresh facts just before it
// removes anything, so both must agree by construction.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "sorvane/model.h"
#include "sorvane/worktree/analyze.h"

namespace sorvane::worktree::classify {

// Status and reason; ACTIVE has an empty reason. Never gives ORPHAN.
std::pair<Status, std::string> classify(const Analysis& a, std::uint64_t dormant_days);

// True when the worktree is held for review only because its commits cannot
// be shown to be safe (not merged, unpushed or uncountable): the case that
// asking the hosting service can settle.
bool commit_safety_only(const Analysis& a, std::uint64_t dormant_days);

// "1 file", "0 files", "2 files".
std::string plural(std::uint64_t n, std::string_view singular, std::string_view plural_form);

}  // namespace sorvane::worktree::classify
