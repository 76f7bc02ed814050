#pragma once
// What a scan finds and the one versioned document it leaves the library in.
// Plain owned values: built on detector threads, moved to the report builder.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvane {

using Json = nlohmann::json;             // objects sorted by key
using OrderedJson = nlohmann::ordered_json;  // objects in declared order

// Declared order is sort order and the key order of maps keyed by them.
enum class Category { Worktrees, Artifacts, AiModels, Xcode, PackageCaches, Containers, Editors, Android };
enum class Tier { Regenerable, RegenerableExpensive, Review };
enum class Status { Active, Removable, Review, Orphan };
enum class CleanupAction { Command, Trash };

inline constexpr std::array<Category, 8> kAllCategories = {
    Category::Worktrees,     Category::Artifacts,  Category::AiModels, Category::Xcode,
    Category::PackageCaches, Category::Containers, Category::Editors,  Category::Android};
inline constexpr std::array<Tier, 3> kAllTiers = {Tier::Regenerable, Tier::RegenerableExpensive, Tier::Review};

std::string_view to_text(Category c);
std::string_view to_text(Tier t);
std::string_view to_text(Status s);
std::string_view to_text(CleanupAction a);

// Exactly the eight serialized texts; anything else is an unknown value.
std::optional<Category> category_from_text(std::string_view text);
std::optional<Tier> tier_from_text(std::string_view text);
std::optional<Status> status_from_text(std::string_view text);

struct Cleanup {
  CleanupAction action = CleanupAction::Trash;
  std::vector<std::string> command;  // program first; empty for a Trash move
  std::vector<std::string> paths;    // raw path bytes

  static Cleanup trash(std::vector<std::string> paths);
  static Cleanup run(std::vector<std::string> argv, std::vector<std::string> paths = {});
  bool operator==(const Cleanup&) const = default;
};

struct Finding {
  std::string id;
  Category category = Category::Artifacts;
  std::string kind;
  std::string path;  // raw bytes
  std::uint64_t size_bytes = 0;
  Tier tier = Tier::Regenerable;
  Status status = Status::Active;
  std::string reason;
  std::optional<std::int64_t> last_activity;  // Unix seconds
  Json details = Json::object();
  std::optional<Cleanup> cleanup;
  // The raw bytes of the paths `details` holds as lossy text, by detail key:
  // one for a path value, one per element for a list of paths. Never
  // serialized; a finding read back from JSON has none, so its paths are only
  // as good as their text.
  std::map<std::string, std::vector<std::string>, std::less<>> detail_paths;
};

struct StaleMetadata {
  std::string repo;
  std::string name;
  std::string missing_path;
  Cleanup cleanup;
};

struct Skipped {
  std::uint64_t permission_denied = 0;
  std::uint64_t other_errors = 0;
  std::vector<std::string> missing_roots;  // as given
};

struct Summary {
  std::uint64_t reclaimable_bytes = 0;
  std::array<std::uint64_t, 3> by_tier{};      // indexed by Tier
  std::array<std::uint64_t, 8> by_category{};  // indexed by Category

  // REMOVABLE counts toward reclaimable; every non-ACTIVE finding toward its
  // tier and category.
  static Summary from_findings(const std::vector<Finding>& findings);
  std::uint64_t tier_total(Tier t) const { return by_tier[static_cast<std::size_t>(t)]; }
  std::uint64_t category_total(Category c) const { return by_category[static_cast<std::size_t>(c)]; }
};

struct Report {
  std::uint32_t schema_version = 1;
  std::string tool_version;
  std::vector<std::string> scanned_roots;
  std::uint64_t dormant_after_days = 30;
  Summary summary;
  std::vector<Finding> findings;
  std::vector<StaleMetadata> stale_metadata;
  Skipped skipped;

  // Every report is built here: version set, summary computed from findings.
  static Report make(std::vector<std::string> scanned_roots, std::uint64_t dormant_after_days,
                     std::vector<Finding> findings, std::vector<StaleMetadata> stale, Skipped skipped);
};

// Path bytes as text: invalid UTF-8 becomes U+FFFD.
std::string lossy_path(std::string_view path);

// RFC 3339 text of a time, or null outside the years 1970-9999.
Json time_json(std::optional<std::int64_t> unix_secs);

// The generic-value form (keys sorted), for embedding in other documents.
Json to_json(Category c);
Json to_json(Tier t);
Json to_json(Status s);
Json to_json(CleanupAction a);
Json to_json(const Cleanup& c);
Json to_json(const Finding& f);

// Typed records in declared key order.
OrderedJson to_ordered_json(const Cleanup& c);
OrderedJson to_ordered_json(const Finding& f);
OrderedJson to_ordered_json(const StaleMetadata& s);
OrderedJson to_ordered_json(const Skipped& s);
OrderedJson to_ordered_json(const Summary& s);
OrderedJson to_ordered_json(const Report& r);
// A generic value with its (sorted) key order kept.
OrderedJson ordered(const Json& j);

// The two-space pretty form, without a trailing newline.
std::string pretty(const OrderedJson& j);
std::string write_report(const Report& r);

}  // namespace sorvane
