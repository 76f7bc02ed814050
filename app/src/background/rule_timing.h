#pragma once
// When a cleanup rule runs: the latest slot of its schedule at or before now
// (the due time) and the first slot after it (the next run), both from one
// local-time breakdown of now and plain second arithmetic (days of 86,400 s,
// weeks of 604,800 s; weekdays 0 = Sunday to 6).
//
// A rule is due when it is enabled, has scopes and a `lastRun`, its slot lies
// less than a day back and it has not run since. Three refinements keep a
// hand-edited settings file from running a cleanup every minute: a slot
// whose hour or minute is out of range (past the end of its day) is never
// due; of several rules sharing an id only the first can be due (the one a
// run stamps); and a rule whose scopes name none a cleanup knows is never
// due (its runs are refused, and a refusal stamps nothing).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "state/settings.h"

namespace sorvane::app::background {

struct LocalTime {
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Sunday
};

// `localtime_r` of `now` in the process's time zone.
LocalTime local_breakdown(std::int64_t now);

struct DueTime {
  std::int64_t due = 0;     // the latest slot at or before now
  std::int64_t period = 0;  // 86400 or 604800
  std::int64_t next() const { return due + period; }
};

// "weekly" (byte for byte) is weekly on `weekday` mod 7; anything else daily.
DueTime rule_due_time(const state::Schedule& schedule, std::int64_t now, const LocalTime& local);

// The due test on its own (the id rule is `first_due_rule`'s).
bool rule_is_due(const state::Rule& rule, std::int64_t now, const LocalTime& local);

// The rule the scheduler runs now: the first due one in stored order, never
// a later rule that repeats an earlier one's id. Null when none.
const state::Rule* first_due_rule(const std::vector<state::Rule>& rules, std::int64_t now,
                                  const LocalTime& local);

// Every rule's next run by id, whatever its switch, scopes and `lastRun`;
// for a repeated id, the first rule's (the one that can run).
std::map<std::string, std::int64_t> next_rule_runs(const std::vector<state::Rule>& rules, std::int64_t now,
                                                   const LocalTime& local);

// The `rule_schedule` reply: {"<id>":<unix seconds>,...}, compact.
std::string rule_schedule_json(const std::map<std::string, std::int64_t>& runs);

}  // namespace sorvane::app::background
