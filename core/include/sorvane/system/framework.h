#pragma once
// The frame every machine-wide detector plugs into: one read-only snapshot of
// the environment, the items a detector finds, and the step that measures
// them and turns them into findings. A detector is a plain function that never
// fails; what it cannot find or read yields no items.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorvane/model.h"

namespace sorvane {
struct ScanContext;
}

namespace sorvane::system {

namespace tools {
class Tools;
}
using tools::Tools;

using EnvMap = std::map<std::string, std::string>;

inline constexpr std::chrono::milliseconds kDefaultToolTimeout{10'000};
inline constexpr std::chrono::milliseconds kDefaultProbeTimeout{3'000};

// Snapshot of the process environment, taken once per detector list: a
// variable changed later in the process is not seen by those detectors.
class SystemEnv {
 public:
  // Every variable whose name is valid UTF-8; values kept as raw bytes.
  static SystemEnv from_process();
  // The same from a given map (tests pass their fixture home and XDG folders
  // here instead of changing the process environment).
  static SystemEnv from_vars(EnvMap vars);

  // Set and not empty.
  std::optional<std::string_view> var(std::string_view name) const;
  // Set, not empty and absolute; anything else counts as unset.
  std::optional<std::string> var_path(std::string_view name) const;
  // The runner for tool queries: this snapshot's PATH (absent when unset or
  // empty), `home` as HOME, tool_timeout as its limit, the snapshot as the
  // tools' environment.
  Tools tools(const std::string& home) const;

  const std::shared_ptr<const EnvMap>& vars() const { return vars_; }
  std::chrono::milliseconds tool_timeout() const { return tool_timeout_; }
  std::chrono::milliseconds probe_timeout() const { return probe_timeout_; }

 private:
  std::shared_ptr<const EnvMap> vars_ = std::make_shared<EnvMap>();
  std::chrono::milliseconds tool_timeout_ = kDefaultToolTimeout;
  std::chrono::milliseconds probe_timeout_ = kDefaultProbeTimeout;
};

// SORVANE_TOOL_TIMEOUT_MS as a limit for both tool queries and probes:
// digits with one optional leading "+", nothing else; none when invalid.
std::optional<std::chrono::milliseconds> parse_timeout_ms(std::string_view value);

// One thing a detector found, before it is measured.
struct Item {
  std::string id;  // the item kind, e.g. "npm-cache"
  std::string path;
  std::string name;
  std::string reason;
  Tier tier = Tier::Regenerable;
  Category category = Category::PackageCaches;
  Json details = Json::object();
  std::optional<std::vector<std::string>> command;  // program first
  std::vector<std::string> extra_paths;             // moved to the Trash with `path`
  std::optional<std::uint64_t> size_bytes;          // preset: not measured
  std::optional<std::uint64_t> redownload_bytes;
  std::optional<std::int64_t> last_activity;        // Unix seconds; computed when absent
  bool keep_if_empty = false;

  Item() = default;
  Item(std::string id, std::string path, std::string name, std::string reason, Tier tier,
       Category category);

  // Builders: each returns the item changed, so they chain. A detail value
  // becomes a JSON string, null (absent text), boolean, number or string array.
  Item& detail(const std::string& key, const char* text);
  Item& detail(const std::string& key, std::string_view text);
  Item& detail(const std::string& key, const std::string& text);
  Item& detail(const std::string& key, const std::optional<std::string>& text);
  Item& detail(const std::string& key, bool value);
  Item& detail(const std::string& key, std::uint64_t value);
  Item& detail(const std::string& key, const std::vector<std::string>& texts);
  Item& with_reason(std::string text);
  Item& with_command(std::vector<std::string> argv);
};

// A detector function: the snapshot and the scan context (only its home folder
// is read) to findings. It ends with `finish` over the items it built.
using DetectorFn = std::function<std::vector<Finding>(const SystemEnv&, const ScanContext&)>;

// Measures every item in parallel, fills in its last-used time and converts
// it; items that vanish or measure 0 (unless kept) are dropped. Item order kept.
std::vector<Finding> finish(std::vector<Item> items);
Finding to_finding(const Item& item, std::uint64_t size);

// The later of modification and access time for a regular file, the
// modification time for anything else; symbolic links are not followed.
std::optional<std::int64_t> touched(const std::string& path);
// Newest of `touched` of the path and of its direct children (one level only).
std::optional<std::int64_t> last_used(const std::string& path);

struct Measured {
  std::uint64_t bytes = 0;
  std::uint64_t unreadable = 0;
};
// Allocated bytes with a fresh measurer rooted at the path's device; none
// when the path's own metadata cannot be read.
std::optional<Measured> measure(const std::string& path);

// Regular files / folders directly in `dir` by their listed type (symbolic
// links are neither), sorted by path.
std::vector<std::string> files(const std::string& dir);
std::vector<std::string> subdirs(const std::string& dir);
// The path when it is a folder itself, not a symbolic link to one.
std::optional<std::string> real_dir(const std::string& path);
std::optional<std::string> first_dir(const std::vector<std::string>& candidates);
std::optional<std::string> first_dir(const std::vector<std::optional<std::string>>& candidates);

// "1.5GB", "12.3kB", "512": decimal units b, kb, mb, gb, tb, pb; saturating.
std::optional<std::uint64_t> parse_human_bytes(std::string_view text);
// Lenient RFC 3339 in UTC, or "DATE TIME [OFFSET] ..." as tools print it;
// Unix seconds, none before the epoch.
std::optional<std::int64_t> parse_timestamp(std::string_view text);
// Days since 1970-01-01 for any signed fields; out-of-range months carry into
// the year and days into the month, without overflow.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

}  // namespace sorvane::system
