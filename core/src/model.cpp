/*
 * Turns the report model into text and JSON. The to_text functions hold the names of the enum
 * values, and the reverse lookups search through those same names, so writing and parsing stay in
 * step. Report::make gathers the parts of a scan and works out the summary, and write_report
 * passes the report through to_ordered_json and pretty. Findings and cleanups exist in two JSON
 * flavours built by the same templates, one of them keeping the order in which keys are added.
 */
#include "sorvane/model.h"

#include "base/rfc3339.h"
#include "base/utf8.h"
#include "sorvane/version.h"

namespace sorvane {

std::string_view to_text(Category c) {
  switch (c) {
    case Category::Worktrees: return "worktrees";
    case Category::Artifacts: return "artifacts";
    case Category::AiModels: return "ai_models";
    case Category::Xcode: return "xcode";
    case Category::PackageCaches: return "package_caches";
    case Category::Containers: return "containers";
    case Category::Editors: return "editors";
    case Category::Android: return "android";
  }
  return "artifacts";
}

// A value that no case names reads as "review", so it is never announced as regenerable.
std::string_view to_text(Tier t) {
  switch (t) {
    case Tier::Regenerable: return "regenerable";
    case Tier::RegenerableExpensive: return "regenerable_expensive";
    case Tier::Review: return "review";
  }
  return "review";
}

std::string_view to_text(Status s) {
  switch (s) {
    case Status::Active: return "ACTIVE";
    case Status::Removable: return "REMOVABLE";
    case Status::Review: return "REVIEW";
    case Status::Orphan: return "ORPHAN";
  }
  return "REVIEW";
}

std::string_view to_text(CleanupAction a) { return a == CleanupAction::Command ? "command" : "trash"; }

// The match is exact, so "xcode" is found and "Xcode" is not. A category left out of
// kAllCategories could be written but not read back.
std::optional<Category> category_from_text(std::string_view text) {
  for (Category c : kAllCategories)
    if (to_text(c) == text) return c;
  return std::nullopt;
}

std::optional<Tier> tier_from_text(std::string_view text) {
  for (Tier t : kAllTiers)
    if (to_text(t) == text) return t;
  return std::nullopt;
}

// The statuses are listed here by hand, so a new one must be added to this list as well as to
// to_text.
std::optional<Status> status_from_text(std::string_view text) {
  for (Status s : {Status::Active, Status::Removable, Status::Review, Status::Orphan})
    if (to_text(s) == text) return s;
  return std::nullopt;
}

// The command stays empty, which makes cleanup_json leave out the "command" key.
Cleanup Cleanup::trash(std::vector<std::string> paths) {
  return Cleanup{CleanupAction::Trash, {}, std::move(paths)};
}

Cleanup Cleanup::run(std::vector<std::string> argv, std::vector<std::string> paths) {
  return Cleanup{CleanupAction::Command, std::move(argv), std::move(paths)};
}

// Active findings count nowhere. The others go into the tier and category totals, but only
// Removable ones are reclaimable: 10 bytes Removable, 5 Review and 7 Active give 10 reclaimable
// bytes and tier totals that add up to 15.
Summary Summary::from_findings(const std::vector<Finding>& findings) {
  Summary s;
  for (const auto& f : findings) {
    if (f.status == Status::Active) continue;
    if (f.status == Status::Removable) s.reclaimable_bytes += f.size_bytes;
    // The enum value is the array index here and in the next line, so each tier and category needs
    // a slot at its own number.
    s.by_tier[static_cast<std::size_t>(f.tier)] += f.size_bytes;
    s.by_category[static_cast<std::size_t>(f.category)] += f.size_bytes;
  }
  return s;
}

Report Report::make(std::vector<std::string> roots, std::uint64_t days, std::vector<Finding> findings,
                    std::vector<StaleMetadata> stale, Skipped skipped) {
  Report r;
  r.tool_version = kToolVersion;
  r.scanned_roots = std::move(roots);
  r.dormant_after_days = days;
  // This must run before findings is moved away in the next step, or the summary could be counted
  // from an emptied list.
  r.summary = Summary::from_findings(findings);
  r.findings = std::move(findings);
  r.stale_metadata = std::move(stale);
  r.skipped = std::move(skipped);
  return r;
}

std::string lossy_path(std::string_view path) { return lossy_utf8(path); }

// Gives null both for a missing time and for one that rfc3339_utc cannot turn into text.
Json time_json(std::optional<std::int64_t> t) {
  if (!t) return nullptr;
  auto text = rfc3339_utc(*t);
  if (!text) return nullptr;
  return *text;
}

Json to_json(Category c) { return std::string(to_text(c)); }
Json to_json(Tier t) { return std::string(to_text(t)); }
Json to_json(Status s) { return std::string(to_text(s)); }
Json to_json(CleanupAction a) { return std::string(to_text(a)); }

namespace {

// The same member rules for both key orders: "command" and "paths" only when
// not empty.
template <class J>
J cleanup_json(const Cleanup& c) {
  J j = J::object();
  j["action"] = std::string(to_text(c.action));
  if (!c.command.empty()) {
    J argv = J::array();
    // Bytes that are not valid UTF-8 are replaced, so the written arguments may differ from those
    // in c.command.
    for (const auto& a : c.command) argv.push_back(lossy_utf8(a));
    j["command"] = std::move(argv);
  }
  if (!c.paths.empty()) j["paths"] = lossy_paths(c.paths);
  return j;
}

template <class J>
J finding_json(const Finding& f, J details) {
  // With OrderedJson, the order of these assignments is the order of the keys in the report, so
  // moving a line changes the output. The details arrive already in the target flavour: as they
  // are for Json, converted by ordered() for OrderedJson.
  J j = J::object();
  j["id"] = lossy_utf8(f.id);
  j["category"] = std::string(to_text(f.category));
  j["kind"] = lossy_utf8(f.kind);
  j["path"] = lossy_path(f.path);
  j["size_bytes"] = f.size_bytes;
  j["tier"] = std::string(to_text(f.tier));
  j["status"] = std::string(to_text(f.status));
  j["reason"] = lossy_utf8(f.reason);
  j["last_activity"] = J(time_json(f.last_activity));
  j["details"] = std::move(details);
  j["cleanup"] = f.cleanup ? cleanup_json<J>(*f.cleanup) : J(nullptr);
  return j;
}

}  // namespace

Json to_json(const Cleanup& c) { return cleanup_json<Json>(c); }
Json to_json(const Finding& f) { return finding_json<Json>(f, f.details); }

// Rebuilds the value recursively, keeping keys in the order j yields them. String values are made
// valid UTF-8 but keys are copied unchanged. Signed and unsigned numbers are read separately, so
// an unsigned value above the signed 64-bit maximum survives. Kinds without a case become null.
OrderedJson ordered(const Json& j) {
  switch (j.type()) {
    case Json::value_t::object: {
      OrderedJson o = OrderedJson::object();
      for (auto it = j.begin(); it != j.end(); ++it) o[it.key()] = ordered(it.value());
      return o;
    }
    case Json::value_t::array: {
      OrderedJson a = OrderedJson::array();
      for (const auto& e : j) a.push_back(ordered(e));
      return a;
    }
    case Json::value_t::string: return lossy_utf8(j.get_ref<const std::string&>());
    case Json::value_t::boolean: return j.get<bool>();
    case Json::value_t::number_integer: return j.get<std::int64_t>();
    case Json::value_t::number_unsigned: return j.get<std::uint64_t>();
    case Json::value_t::number_float: return j.get<double>();
    default: return nullptr;
  }
}

OrderedJson to_ordered_json(const Cleanup& c) { return cleanup_json<OrderedJson>(c); }
OrderedJson to_ordered_json(const Finding& f) { return finding_json<OrderedJson>(f, ordered(f.details)); }

OrderedJson to_ordered_json(const StaleMetadata& s) {
  OrderedJson j = OrderedJson::object();
  j["repo"] = lossy_path(s.repo);
  j["name"] = lossy_utf8(s.name);
  j["missing_path"] = lossy_path(s.missing_path);
  j["cleanup"] = to_ordered_json(s.cleanup);
  return j;
}

OrderedJson to_ordered_json(const Skipped& s) {
  OrderedJson j = OrderedJson::object();
  j["permission_denied"] = s.permission_denied;
  j["other_errors"] = s.other_errors;
  j["missing_roots"] = lossy_paths(s.missing_roots);
  return j;
}

OrderedJson to_ordered_json(const Summary& s) {
  OrderedJson j = OrderedJson::object();
  j["reclaimable_bytes"] = s.reclaimable_bytes;
  OrderedJson tiers = OrderedJson::object();
  // Each listed tier, and below each listed category, gets a key even when its total is 0, so a
  // reader need not handle missing ones.
  for (Tier t : kAllTiers) tiers[std::string(to_text(t))] = s.tier_total(t);
  OrderedJson cats = OrderedJson::object();
  for (Category c : kAllCategories) cats[std::string(to_text(c))] = s.category_total(c);
  j["by_tier"] = std::move(tiers);
  j["by_category"] = std::move(cats);
  return j;
}

OrderedJson to_ordered_json(const Report& r) {
  OrderedJson j = OrderedJson::object();
  j["schema_version"] = r.schema_version;
  j["tool_version"] = r.tool_version;
  j["scanned_roots"] = lossy_paths(r.scanned_roots);
  j["dormant_after_days"] = r.dormant_after_days;
  j["summary"] = to_ordered_json(r.summary);
  OrderedJson findings = OrderedJson::array();
  // Findings keep the order they have in the report; nothing is sorted here.
  for (const auto& f : r.findings) findings.push_back(to_ordered_json(f));
  j["findings"] = std::move(findings);
  OrderedJson stale = OrderedJson::array();
  for (const auto& s : r.stale_metadata) stale.push_back(to_ordered_json(s));
  j["stale_metadata"] = std::move(stale);
  j["skipped"] = to_ordered_json(r.skipped);
  return j;
}

// Indents by two spaces and writes non-ASCII characters as UTF-8 instead of escaping them.
std::string pretty(const OrderedJson& j) {
  // Replace, never throw: every string was made valid on the way in, and a
  // report must still be written if one slipped through.
  return j.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

// The text has no closing newline; a caller that wants one must add it.
std::string write_report(const Report& r) { return pretty(to_ordered_json(r)); }

}  // namespace sorvane
