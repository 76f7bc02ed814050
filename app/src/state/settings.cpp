/*
 * Converts the settings between their records and JSON, and loads and stores them as a file. File
 * text and an already parsed argument meet in read_settings_value, which starts from the defaults
 * and overlays the keys present; a ReadFailure thrown anywhere below it becomes an error message
 * at the two public readers. Writing goes through settings_json for both the pretty and the
 * compact form, so its key names must stay in step with the readers' lists. stamp_rules_on_save
 * works on records alone and has to run before the write for its stamps to reach the file.
 */
#include "state/settings.h"

#include <algorithm>
#include <limits>

#include "base/paths.h"
#include "state/compact_json.h"
#include "state/files.h"
#include "state/strict_json.h"

namespace sorvane::app::state {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The full ranges of the field types. read_unsigned gets them as its limit, so the narrowing casts
// that follow lose nothing: 255 fits a std::uint8_t, 256 is refused.
constexpr std::uint64_t kU8 = 255;
constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();

Schedule read_schedule(const json& v, const RepeatedKeys* repeated) {
  RecordReader r(v, repeated, {"every", "weekday", "hour", "minute"}, RecordReader::Arrays::exact,
                 "struct Schedule");
  Schedule s;
  s.every = read_string(r.need(0), "every");
  s.weekday = static_cast<std::uint8_t>(read_unsigned(r.need(1), kU8, "weekday"));
  s.hour = static_cast<std::uint8_t>(read_unsigned(r.need(2), kU8, "hour"));
  s.minute = static_cast<std::uint8_t>(read_unsigned(r.need(3), kU8, "minute"));
  return s;
}

// Unlike the top-level settings, a rule has no defaults to fall back on: `need` is used for all
// but olderThanDays and lastRun, which may be absent.
Rule read_rule(const json& v, const RepeatedKeys* repeated) {
  RecordReader r(v, repeated,
                 {"id", "enabled", "scopes", "includeExpensive", "olderThanDays", "schedule", "lastRun"},
                 RecordReader::Arrays::exact, "struct Rule");
  Rule rule;
  rule.id = read_string(r.need(0), "id");
  rule.enabled = read_bool(r.need(1), "enabled");
  rule.scopes = read_strings(r.need(2), "scopes");
  rule.include_expensive = read_bool(r.need(3), "includeExpensive");
  if (const json* o = r.get(4); o && !o->is_null())
    rule.older_than_days = static_cast<std::uint32_t>(read_unsigned(*o, kU32, "olderThanDays"));
  rule.schedule = read_schedule(r.need(5), r.repeats_of(5));
  rule.last_run = read_optional_signed(r.get(6), "lastRun");
  return rule;
}

// Each key is optional here. {"dormantDays": 60} gives 60 and leaves the rest as in
// default_settings, its rule included. A value that is present but wrong is not replaced by its
// default: it throws and the whole record is refused.
Settings read_settings_value(const json& v, const RepeatedKeys* repeated) {
  RecordReader r(v, repeated,
                 {"roots", "dormantDays", "cliPath", "alertFreePercent", "alerts", "autoScanHours",
                  "github", "connectionMbps", "rules", "onboarded", "scanProtected"},
                 RecordReader::Arrays::prefix, "struct Settings");
  Settings s = default_settings();
  if (const json* x = r.get(0)) s.roots = read_strings(*x, "roots");
  if (const json* x = r.get(1)) s.dormant_days = static_cast<std::uint32_t>(read_unsigned(*x, kU32, "dormantDays"));
  if (const json* x = r.get(2)) s.cli_path = read_optional_string(x, "cliPath");
  if (const json* x = r.get(3))
    s.alert_free_percent = static_cast<std::uint8_t>(read_unsigned(*x, kU8, "alertFreePercent"));
  if (const json* x = r.get(4)) s.alerts = read_bool(*x, "alerts");
  if (const json* x = r.get(5)) s.auto_scan_hours = static_cast<std::uint32_t>(read_unsigned(*x, kU32, "autoScanHours"));
  if (const json* x = r.get(6)) s.github = read_bool(*x, "github");
  if (const json* x = r.get(7)) s.connection_mbps = static_cast<std::uint32_t>(read_unsigned(*x, kU32, "connectionMbps"));
  if (const json* x = r.get(8)) {
    if (!x->is_array()) throw ReadFailure{"invalid type for `rules`: expected a list"};
    // The defaults already hold one rule, which would otherwise stay in front of the given ones.
    // An empty list therefore means no rules, while a missing key keeps the default rule.
    s.rules.clear();
    const RepeatedKeys* in_rules = r.repeats_of(8);
    for (std::size_t i = 0; i < x->size(); ++i) s.rules.push_back(read_rule((*x)[i], element_repeats(in_rules, i)));
  }
  if (const json* x = r.get(9)) s.onboarded = read_bool(*x, "onboarded");
  if (const json* x = r.get(10)) s.scan_protected = read_bool(*x, "scanProtected");
  return s;
}

// A default-made ordered_json is null, so an empty optional is written as null and its key stays
// in the output.
ordered_json optional_json(const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(); }

ordered_json rule_json(const Rule& r) {
  ordered_json j = ordered_json::object();
  j["id"] = r.id;
  j["enabled"] = r.enabled;
  j["scopes"] = r.scopes;
  j["includeExpensive"] = r.include_expensive;
  j["olderThanDays"] = r.older_than_days ? ordered_json(*r.older_than_days) : ordered_json();
  ordered_json sched = ordered_json::object();
  sched["every"] = r.schedule.every;
  sched["weekday"] = r.schedule.weekday;
  sched["hour"] = r.schedule.hour;
  sched["minute"] = r.schedule.minute;
  j["schedule"] = std::move(sched);
  j["lastRun"] = r.last_run ? ordered_json(*r.last_run) : ordered_json();
  return j;
}

// Only switching on counts, not switching off. Scopes are compared as a sequence, so a new order
// of the same scopes is a change too; older_than_days and include_expensive play no part.
bool rule_needs_stamp(const Rule& incoming, const Rule& stored) {
  return (incoming.enabled && !stored.enabled) || incoming.schedule != stored.schedule ||
         incoming.scopes != stored.scopes;
}

}  // namespace

// Also the base that read_settings_value overlays, so a change here alters what a stored file with
// missing keys means.
Settings default_settings() {
  Settings s;
  Rule r;
  r.id = "default-caches";
  r.enabled = false;
  r.scopes = {"caches"};
  r.include_expensive = false;
  r.older_than_days = 14;
  // Weekday 0, hour 3, minute 0.
  r.schedule = {"weekly", 0, 3, 0};
  s.rules.push_back(std::move(r));
  return s;
}

ordered_json settings_json(const Settings& s) {
  ordered_json j = ordered_json::object();
  j["roots"] = s.roots;
  j["dormantDays"] = s.dormant_days;
  j["cliPath"] = optional_json(s.cli_path);
  j["alertFreePercent"] = s.alert_free_percent;
  j["alerts"] = s.alerts;
  j["autoScanHours"] = s.auto_scan_hours;
  j["github"] = s.github;
  j["connectionMbps"] = s.connection_mbps;
  ordered_json rules = ordered_json::array();
  for (const Rule& r : s.rules) rules.push_back(rule_json(r));
  j["rules"] = std::move(rules);
  j["onboarded"] = s.onboarded;
  j["scanProtected"] = s.scan_protected;
  return j;
}

// Invalid UTF-8, in a root path for instance, is written as U+FFFD instead of throwing, so such a
// text does not read back unchanged.
std::string settings_pretty(const Settings& s) {
  return settings_json(s).dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::string settings_compact(const Settings& s) {
  return compact_json(settings_json(s));
}

Result<Settings, std::string> read_settings_text(std::string_view text) {
  auto doc = parse_strict(text);
  if (!doc) return fail(std::string("settings.json is not one JSON value"));
  try {
    return read_settings_value(doc->value, &doc->repeated);
  } catch (const ReadFailure& e) {
    return fail(e.message);
  }
}

Result<Settings, std::string> read_settings_arg(const json& value) {
  try {
    return read_settings_value(value, nullptr);
  } catch (const ReadFailure& e) {
    return fail(e.message);
  }
}

// The reason for a failure is dropped here; a caller that needs the message uses
// read_settings_text. One bad value gives the complete defaults, not a mix.
Settings load_settings(const std::string& data_dir) {
  const auto text = read_capped(join_path(data_dir, "settings.json"), kSettingsMaxBytes);
  if (!text) return default_settings();
  auto s = read_settings_text(*text);
  return s ? std::move(*s) : default_settings();
}

std::optional<OsError> write_settings(const std::string& data_dir, const Settings& s) {
  return write_replacing(join_path(data_dir, "settings.json"), join_path(data_dir, "settings.tmp"),
                         settings_pretty(s));
}

// With `now` 1000, an unchanged rule stored at 500 and given with 400 ends at 500; given with 700
// it keeps 700; newly enabled it gets 1000. A rule whose id is not in `current` gets 1000 even
// when disabled.
void stamp_rules_on_save(Settings& incoming, const Settings& current, std::int64_t now) {
  for (Rule& rule : incoming.rules) {
    const auto stored = std::find_if(current.rules.begin(), current.rules.end(),
                                     [&](const Rule& r) { return r.id == rule.id; });
    if (stored == current.rules.end() || rule_needs_stamp(rule, *stored)) {
      rule.last_run = now;
    } else if (stored->last_run && (!rule.last_run || *stored->last_run > *rule.last_run)) {
      // The given settings may have been copied before a run was stamped; taking them as they are
      // would set last_run back.
      rule.last_run = stored->last_run;
    }
  }
}

}  // namespace sorvane::app::state
