#pragma once
// One line of the command-line program's action log, as the history reads
// it. Twelve keys are read; the log's other keys are ignored. A line is
// unusable (and skipped by the caller) when it is not one JSON object, names
// a key twice, holds one of the twelve with the wrong type (a number with a
// fraction, a negative size, null for `trashed`, an invalid Trash entry), or
// lacks `ts` or `outcome`. A Trash entry's identity (`device`, `inode`,
// `birth_ns`) is taken when it is there and whole; otherwise it has none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/actions.h"

namespace sorvane::app::history {

struct Entry {
  std::string id;  // the finding id; "" when missing
  std::string ts;  // RFC 3339 text as written
  std::string kind;
  std::string category;
  std::string target;
  std::uint64_t size_bytes = 0;
  std::uint64_t freed_bytes = 0;
  std::string outcome;  // "attempt", or the result "done", "skipped", "failed"
  std::string message;
  std::optional<std::string> destination;
  std::vector<state::Trashed> trashed;
  std::optional<std::string> actor;  // none when missing or null
  std::int64_t secs = 0;             // `ts` as Unix seconds, once converted
};

// The line as an Entry (its `secs` not yet set), or nothing when unusable.
std::optional<Entry> parse_entry(std::string_view line);

// Who made the entry: its actor, or "terminal" when it names nobody.
std::string entry_actor(const Entry& e);

}  // namespace sorvane::app::history
