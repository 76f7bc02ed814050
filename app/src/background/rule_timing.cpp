#include "background/rule_timing.h"
#include "state/compact_json.h"

#include <time.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "background/rule_run.h"

namespace sorvane::app::background {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 604800;

}  // namespace

LocalTime local_breakdown(std::int64_t now) {
  time_t t = static_cast<time_t>(now);
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) {
    // Out of the C library's range: UTC arithmetic (1970-01-01 was a Thursday).
    std::int64_t secs = ((now % kDay) + kDay) % kDay;
    std::int64_t days = (now - secs) / kDay;
    return {static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60),
            static_cast<int>(((days + 4) % 7 + 7) % 7)};
  }
  // A leap second (tm_sec 60) counts as 59 so that the day start stays on
  // the minute.
  return {tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, tm.tm_wday};
}

DueTime rule_due_time(const state::Schedule& schedule, std::int64_t now, const LocalTime& local) {
  const std::int64_t day_start =
      now - std::int64_t{local.hour} * 3600 - std::int64_t{local.minute} * 60 - local.second;
  const std::int64_t slot = std::int64_t{schedule.hour} * 3600 + std::int64_t{schedule.minute} * 60;
  if (schedule.every != "weekly") {
    std::int64_t candidate = day_start + slot;
    return {candidate <= now ? candidate : candidate - kDay, kDay};
  }
  int back = (local.weekday - static_cast<int>(schedule.weekday)) % 7;
  if (back < 0) back += 7;
  std::int64_t candidate = day_start + slot - std::int64_t{back} * kDay;
  return {candidate <= now ? candidate : candidate - kWeek, kWeek};
}

bool rule_is_due(const state::Rule& rule, std::int64_t now, const LocalTime& local) {
  if (!rule.enabled || !rule.last_run) return false;
  // A rule that names no scope a cleanup knows is refused every time it
  // runs, and a refusal leaves `lastRun` alone: it would be due at every tick.
  if (std::none_of(rule.scopes.begin(), rule.scopes.end(), known_scope)) return false;
  // An hour or minute past the end of the day puts the slot ahead of now,
  // which would make the rule due at every tick.
  if (rule.schedule.hour > 23 || rule.schedule.minute > 59) return false;
  std::int64_t due = rule_due_time(rule.schedule, now, local).due;
  return now - due < kDay && *rule.last_run < due;
}

const state::Rule* first_due_rule(const std::vector<state::Rule>& rules, std::int64_t now,
                                  const LocalTime& local) {
  std::set<std::string_view> seen;
  for (const state::Rule& rule : rules) {
    if (!seen.insert(rule.id).second) continue;
    if (rule_is_due(rule, now, local)) return &rule;
  }
  return nullptr;
}

std::map<std::string, std::int64_t> next_rule_runs(const std::vector<state::Rule>& rules, std::int64_t now,
                                                   const LocalTime& local) {
  std::map<std::string, std::int64_t> runs;
  for (const state::Rule& rule : rules) runs.emplace(rule.id, rule_due_time(rule.schedule, now, local).next());
  return runs;
}

std::string rule_schedule_json(const std::map<std::string, std::int64_t>& runs) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [id, at] : runs) out[id] = at;
  // Ids come from a file a user may edit: never let a bad byte throw.
  return state::compact_json(out);
}

}  // namespace sorvane::app::background
