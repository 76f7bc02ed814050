#pragma once
// Cleanups made outside the application, read back from the command-line
// program's action log so the history shows them and undo can put their
// Trash moves back.
//
// Only result lines count; lines its own history already holds are left
// out. The application's own runs (actor "app") are normally such lines;
// one that no own record holds was made by an application that died before
// it could record the run (killed, crashed), and is shown like a terminal's
// so its Trash moves can still be undone. An own record holds only lines of
// its own run: every run of a rule lists the same acts (a tool's cleanup
// command, a skipped item), and a Trash name comes back once its entry has
// left the Trash, so a later run must not take an earlier run's lines.
// The rest are grouped into records with the trigger "external" and ids
// "ext:<ts>:<actor>", and marked undone from external-undone.json in the
// data folder. Nothing is cached and nothing fails: every problem (no log,
// unreadable lines, a broken undone file) only yields fewer records. Reads
// take no lock; a line the program is appending at that moment fails to
// parse and is read whole next time.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/external_entry.h"
#include "state/actions.h"

namespace sorvane::app::history {

inline constexpr std::uint64_t kTailBytes = 8u << 20;
inline constexpr std::size_t kTailLines = 2000;
// Neighbouring lines of one actor at most this far apart are one cleanup.
inline constexpr std::int64_t kGroupGapSecs = 120;

// The log the command-line program writes to, by its own rule: under
// $XDG_STATE_HOME when that is absolute (read now from the environment),
// else under `home`/.local/state.
std::string external_log_path(std::string_view home);

// The last lines of the log: at most its last 8 MiB (a first line cut by
// starting mid-file dropped), invalid UTF-8 replaced by U+FFFD, at most the
// last 2000 lines. Empty when the log cannot be opened, positioned or read.
std::vector<std::string> read_log_tail(const std::string& log_path);

// The application's own lines (actor "app") that no own record holds are a
// run nobody recorded, and are shown; but while the application's own
// cleanup runs, the lines stamped at or after its start are its own, not
// recorded yet, and are left for the record it will write. Older ones stay.
struct UnrecordedAppRuns {
  std::optional<std::int64_t> running_since;  // the running cleanup's start; none when none runs
};

// The next usable result line of `lines`, which it consumes up to and
// including that line; nothing at the end. Skips unusable lines, "attempt"
// lines, times that do not convert, lines an own record already holds, and
// the actor "app" (exactly) stamped at or after `running_since`. An own
// record holds a line of the actor "app" that lists the same act (an item
// with the line's finding id, target, result and Trash entries) and is
// stamped within its run: at or after its `started_at` and at or before its
// `ts`, the run's end. A record without `started_at` (written by an earlier
// version) holds such a line at or before its `ts`, as it always did. Lines
// of any other actor are never held. The Entry returned has its `secs` set.
std::optional<Entry> next_external_entry(std::span<const std::string>& lines,
                                         const std::vector<state::ActionRecord>& own,
                                         UnrecordedAppRuns app_runs = {});

// Record id to the Unix seconds of its undo; empty when the file is missing,
// unreadable, or not one object whose values are all 64-bit integers.
std::map<std::string, std::int64_t> load_external_undone(const std::string& data_dir);

// The external records of the log at `log_path`, newest group first.
std::vector<state::ActionRecord> read_external_log(const std::string& log_path, const std::string& data_dir,
                                                   const std::vector<state::ActionRecord>& own,
                                                   UnrecordedAppRuns app_runs = {});

// read_external_log of external_log_path(home).
std::vector<state::ActionRecord> read_external_actions(std::string_view home, const std::string& data_dir,
                                                       const std::vector<state::ActionRecord>& own,
                                                       UnrecordedAppRuns app_runs = {});

}  // namespace sorvane::app::history
