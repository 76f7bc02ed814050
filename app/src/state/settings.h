#pragma once
// The desktop application's settings: the three records (Settings, Rule,
// Schedule), their defaults, the two readers (the file and the
// `save_settings` argument), the pretty and compact forms, and the file
// settings.json in the data folder.
//
// Both readers take an object or an array of the values in declared order,
// match keys exactly, drop unknown keys, refuse repeated keys (file), nulls
// where the type has none, and integers that are fractional, written with an
// exponent or outside their type's range.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/os_error.h"
#include "base/result.h"

namespace sorvane::app::state {

struct Schedule {
  std::string every;  // "weekly" or "daily"; any text is kept
  std::uint8_t weekday = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  bool operator==(const Schedule&) const = default;
};

struct Rule {
  std::string id;
  bool enabled = false;
  std::vector<std::string> scopes;
  bool include_expensive = false;
  std::optional<std::uint32_t> older_than_days;
  Schedule schedule;
  std::optional<std::int64_t> last_run;
  bool operator==(const Rule&) const = default;
};

struct Settings {
  std::vector<std::string> roots;
  std::uint32_t dormant_days = 30;
  std::optional<std::string> cli_path;
  std::uint8_t alert_free_percent = 10;
  bool alerts = true;
  std::uint32_t auto_scan_hours = 24;
  bool github = true;
  std::uint32_t connection_mbps = 100;
  std::vector<Rule> rules;
  bool onboarded = false;
  bool scan_protected = false;
  bool operator==(const Settings&) const = default;
};

// The defaults, with the one disabled weekly rule "default-caches".
Settings default_settings();

nlohmann::ordered_json settings_json(const Settings& s);
// settings.json's form: two-space indentation, no final newline.
std::string settings_pretty(const Settings& s);
// The event and reply form: no whitespace.
std::string settings_compact(const Settings& s);

// The file reader: text with only whitespace around one value.
Result<Settings, std::string> read_settings_text(std::string_view text);
// The `save_settings` argument, already parsed (repeated keys are gone).
Result<Settings, std::string> read_settings_arg(const nlohmann::json& value);

// Far above any real settings.json, which holds a few rules.
inline constexpr std::uint64_t kSettingsMaxBytes = 1u << 20;

// settings.json of the data folder, or the defaults on any failure (a file
// over kSettingsMaxBytes included); never writes.
Settings load_settings(const std::string& data_dir);
// settings.tmp, then a rename over settings.json.
std::optional<OsError> write_settings(const std::string& data_dir, const Settings& s);

// The `lastRun` stamps a save gives: a rule that is new, newly enabled,
// re-scheduled or re-scoped (against `current`) gets `now`; any other the
// later of its stored and given value, null counting as earliest.
void stamp_rules_on_save(Settings& incoming, const Settings& current, std::int64_t now);

}  // namespace sorvane::app::state
