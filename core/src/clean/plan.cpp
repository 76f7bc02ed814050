/*
 * Turns scan findings into an ordered list of cleanup items and counts what was left out, by
 * reason. plan passes each finding through a fixed row of filters, and the first that applies
 * decides the count; item_for then builds an item with the guard the executor checks later, while
 * plan_strip replaces a worktree by the artifact folders inside it. Nested items are dropped
 * before sorting and summing. subset narrows a finished plan to the user's picks. Paths stay raw
 * bytes inside the items and become replacement text only for JSON and display.
 */
#include "sorvane/clean/plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/fs_meta.h"
#include "base/parse_int.h"
#include "base/paths.h"
#include "base/rfc3339.h"
#include "base/utf8.h"
#include "last_component.h"
#include "sorvane/artifacts.h"
#include "sorvane/clean/select.h"

namespace sorvane::clean {
namespace {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool is_real_folder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A non-negative JSON integer, or nothing.
std::optional<std::uint64_t> non_negative(const Json& j) {
  // The JSON library stores a parsed non-negative number as unsigned, but a value set from a
  // signed variable as signed, so both forms are tested. Fractions and negative numbers give
  // nothing.
  if (j.is_number_unsigned()) return j.get<std::uint64_t>();
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

// The pointer leads into the finding and is valid only while that finding lives unchanged.
const Json* detail(const Finding& f, std::string_view key) {
  const auto it = f.details.find(key);
  return it == f.details.end() ? nullptr : &*it;
}

// The raw bytes kept under detail `key` at `index`, if any.
const std::string* raw_detail_path(const Finding& f, std::string_view key, std::size_t index = 0) {
  const auto it = f.detail_paths.find(key);
  // An index past the end gives null, so callers can fall back to the JSON text.
  if (it == f.detail_paths.end() || index >= it->second.size()) return nullptr;
  return &it->second[index];
}

bool has_replacement(std::string_view text) { return text.find("\xEF\xBF\xBD") != std::string_view::npos; }

// A finding from a fresh scan keeps the raw bytes of every detail path; one
// read back from JSON keeps none, and where its texts hold U+FFFD the real
// bytes are lost.
bool text_only_paths(const Finding& f) {
  if (!f.detail_paths.empty()) return false;
  // A name that truly contains U+FFFD is flagged as well, since the text cannot tell the two cases
  // apart; the executor then skips the item.
  if (has_replacement(f.path)) return true;
  for (const char* key : {"project", "main_repo", "gitdir"})
    if (const auto it = f.details.find(key); it != f.details.end() && it->is_string() &&
                                             has_replacement(it->get_ref<const std::string&>()))
      return true;
  return false;
}

ActionKind path_action(const PlanOptions& options) {
  return options.permanent ? ActionKind::Delete : ActionKind::Trash;
}

// Fills in what all findings have in common. The caller must still set the action, its paths or
// command, and the guard.
PlanItem base_item(const Finding& f) {
  PlanItem item;
  item.id = f.id;
  item.category = f.category;
  item.kind = f.kind;
  item.path = f.path;
  item.reason = f.reason;
  item.size_bytes = f.size_bytes;
  item.tier = f.tier;
  item.status = f.status;
  // The name comes from the details if given there, else from the last path component, and for a
  // path without one, such as "/", from the kind.
  if (const Json* name = detail(f, "name"); name && name->is_string())
    item.name = name->get<std::string>();
  else if (const auto last = last_component(f.path))
    item.name = lossy_utf8(*last);
  else
    item.name = f.kind;
  if (const Json* upper = detail(f, "size_is_upper_bound"); upper && upper->is_boolean())
    item.size_is_upper_bound = upper->get<bool>();
  return item;
}

std::optional<PlanItem> worktree_item(const Finding& f) {
  const auto main_repo = detail_path(f, "main_repo");
  const auto gitdir = detail_path(f, "gitdir");
  // Both paths are needed by the guard's re-check; without them no item is made and plan counts
  // the finding as nothing to do.
  if (!main_repo || !gitdir) return std::nullopt;
  Guard::Worktree guard{std::nullopt, *main_repo, *gitdir};
  // A missing or malformed number leaves merged_pr empty, and the executor then re-checks the
  // worktree as one without a merged pull request.
  if (const Json* pr = detail(f, "merged_pr"); pr && pr->is_object())
    if (const auto number = pr->find("number"); number != pr->end()) guard.merged_pr = non_negative(*number);
  PlanItem item = base_item(f);
  item.action = ActionKind::WorktreeRemove;
  item.command = worktree_remove_argv(*main_repo, f.path);
  item.guard.value = std::move(guard);
  item.guard.text_only_paths = text_only_paths(f);
  return item;
}

std::optional<PlanItem> artifact_item(const Finding& f, const PlanOptions& options) {
  const Json* project_kind = detail(f, "project_kind");
  // The guard re-checks with git in the project, so only artifacts of a repository can become
  // items.
  if (!project_kind || !project_kind->is_string() || project_kind->get<std::string>() != "repo") return std::nullopt;
  const auto project = detail_path(f, "project");
  if (!project) return std::nullopt;
  if (!f.cleanup || f.cleanup->action != CleanupAction::Trash) return std::nullopt;
  // The guard checks item.path while the action works on item.paths, so the two must name the same
  // single folder.
  if (f.cleanup->paths.size() != 1 || !paths_equal(f.cleanup->paths.front(), f.path)) return std::nullopt;
  PlanItem item = base_item(f);
  item.action = path_action(options);
  item.paths = {f.path};
  item.project = *project;
  item.guard.value = Guard::ProjectArtifact{*project};
  item.guard.text_only_paths = text_only_paths(f);
  return item;
}

std::optional<PlanItem> machine_item(const Finding& f, const PlanOptions& options) {
  if (!f.cleanup) return std::nullopt;
  const Cleanup& cleanup = *f.cleanup;
  PlanItem item = base_item(f);
  if (cleanup.action == CleanupAction::Command) {
    if (cleanup.command.empty() || cleanup.command.front().empty()) return std::nullopt;
    item.action = ActionKind::Command;
    item.command = cleanup.command;
    Guard::Command guard;
    // The executor treats a missing guard folder as "already gone", so it is recorded only where a
    // real folder exists now. A finding with another kind of path still gets its command, without
    // that check.
    if (is_absolute(f.path) && is_real_folder(f.path)) guard.folder = f.path;
    item.guard.value = std::move(guard);
    return item;
  }
  if (cleanup.paths.empty()) return std::nullopt;
  // One path that is relative or looks like a URL rejects the whole finding, so no item covers
  // just part of what was found.
  for (const auto& p : cleanup.paths)
    if (!is_absolute(p) || lossy_path(p).find("://") != std::string::npos) return std::nullopt;
  Guard::Paths guard;
  for (const auto& p : cleanup.paths) {
    const std::string parent = parent_path(p);
    // The parent is resolved now and compared again when the executor pins the path. If
    // /home/u/.cache links to /data/cache, the path /home/u/.cache/x gets the parent /data/cache.
    // A parent that cannot be resolved still takes its slot, which keeps parents and paths aligned
    // by index.
    std::optional<std::string> real_parent;
    if (!parent.empty())
      if (auto real = fs::canonical(parent)) real_parent = std::move(real).value();
    guard.parents.push_back(std::move(real_parent));
  }
  item.action = path_action(options);
  item.paths = cleanup.paths;
  item.guard.value = std::move(guard);
  return item;
}

// Orders by category, then largest first, then by id, so equal sizes do not depend on the order of
// the scan.
void sort_items(std::vector<PlanItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const PlanItem& a, const PlanItem& b) {
    if (a.category != b.category) return a.category < b.category;
    if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
    return a.id < b.id;  // char_traits<char> compares as unsigned bytes
  });
}

std::uint64_t sum_sizes(const std::vector<PlanItem>& items) {
  std::uint64_t total = 0;
  // Adds with a cap at the largest value, so absurd sizes cannot wrap round to a small total.
  for (const auto& item : items) total = saturating_add(total, item.size_bytes);
  return total;
}

}  // namespace

Scope scope_of(Category c) {
  switch (c) {
    case Category::Worktrees: return Scope::Worktrees;
    case Category::Artifacts: return Scope::Artifacts;
    // Each category other than the two above is selected through the caches scope.
    default: return Scope::Caches;
  }
}

void Count::add(std::uint64_t size) {
  items = saturating_add(items, 1);
  bytes = saturating_add(bytes, size);
}

std::string_view to_text(Scope s) {
  switch (s) {
    case Scope::Worktrees: return "worktrees";
    case Scope::Artifacts: return "artifacts";
    case Scope::Caches: return "caches";
  }
  // Reached only for a value outside the enumerators, as the switch names them all.
  return "caches";
}

std::string_view to_text(ActionKind a) {
  switch (a) {
    case ActionKind::WorktreeRemove: return "worktree_remove";
    case ActionKind::Command: return "command";
    case ActionKind::Trash: return "trash";
    case ActionKind::Delete: return "delete";
  }
  return "trash";
}

Json to_json(Scope s) { return std::string(to_text(s)); }
Json to_json(ActionKind a) { return std::string(to_text(a)); }

Json to_json(const Selection& s) {
  Json scopes = Json::array();
  for (Scope scope : s.scopes) scopes.push_back(to_json(scope));  // std::set iterates in declared order
  Json tiers = Json::array();
  for (Tier tier : s.tiers) tiers.push_back(to_json(tier));
  Json only = Json::array();
  for (const auto& pattern : s.only) only.push_back(lossy_utf8(pattern));
  Json j = Json::object();
  // The age limit is written as null when unset, so the key is present either way.
  j["older_than_days"] = s.older_than_days ? Json(*s.older_than_days) : Json(nullptr);
  j["only"] = std::move(only);
  j["scopes"] = std::move(scopes);
  j["strip_artifacts"] = s.strip_artifacts;
  j["tiers"] = std::move(tiers);
  return j;
}

Json to_json(const Count& c) { return Json{{"bytes", c.bytes}, {"items", c.items}}; }

Json to_json(const Excluded& e) {
  Json j = Json::object();
  // Only this count is left out when zero; the others are written even if empty.
  if (e.deselected.items > 0) j["deselected"] = to_json(e.deselected);
  j["nothing_to_do"] = to_json(e.nothing_to_do);
  j["older_than"] = to_json(e.older_than);
  j["only"] = to_json(e.only);
  j["orphan"] = to_json(e.orphan);
  j["review"] = to_json(e.review);
  j["tier"] = to_json(e.tier);
  return j;
}

// Optional keys appear only when they hold something. Bytes that are not valid UTF-8 are replaced,
// so a path read back from this output may not name the real file.
Json to_json(const PlanItem& item) {
  Json j = Json::object();
  j["action"] = to_json(item.action);
  j["category"] = to_json(item.category);
  if (!item.command.empty()) {
    Json command = Json::array();
    for (const auto& word : item.command) command.push_back(lossy_utf8(word));
    j["command"] = std::move(command);
  }
  j["id"] = lossy_utf8(item.id);
  j["kind"] = lossy_utf8(item.kind);
  j["name"] = lossy_utf8(item.name);
  j["path"] = lossy_path(item.path);
  if (!item.paths.empty()) j["paths"] = lossy_paths(item.paths);
  if (item.project) j["project"] = lossy_path(*item.project);
  j["reason"] = lossy_utf8(item.reason);
  j["size_bytes"] = item.size_bytes;
  if (item.size_is_upper_bound) j["size_is_upper_bound"] = true;
  j["status"] = to_json(item.status);
  j["tier"] = to_json(item.tier);
  return j;
}

// The raw bytes win over the JSON text. If they are not an absolute path the answer is nothing,
// without a second try at the text.
std::optional<std::string> detail_path(const Finding& f, std::string_view key) {
  if (const std::string* raw = raw_detail_path(f, key)) {
    if (!is_absolute(*raw)) return std::nullopt;
    return *raw;
  }
  const Json* value = detail(f, key);
  if (!value || !value->is_string()) return std::nullopt;
  std::string path = value->get<std::string>();
  if (!is_absolute(path)) return std::nullopt;
  return path;
}

// Gives the command in readable form, with lossy paths. The executor removes the worktree from the
// guard's raw paths instead of running these words.
std::vector<std::string> worktree_remove_argv(std::string_view main_repo, std::string_view worktree) {
  return {"git", "-C", lossy_path(main_repo), "worktree", "remove", lossy_path(worktree)};
}

// The views point into the item, so they end with it and must not be used after it is moved from.
// A command has no targets, hence it neither covers other items nor counts as nested.
std::vector<std::string_view> targets(const PlanItem& item) {
  switch (item.action) {
    case ActionKind::Trash:
    case ActionKind::Delete: return {item.paths.begin(), item.paths.end()};
    case ActionKind::WorktreeRemove: return {item.path};
    case ActionKind::Command: return {};
  }
  return {};
}

// Nothing comes back when the finding lacks what its guard needs; plan then counts it as nothing
// to do.
std::optional<PlanItem> item_for(const Finding& f, const PlanOptions& options) {
  switch (f.category) {
    case Category::Worktrees: return worktree_item(f);
    case Category::Artifacts: return artifact_item(f, options);
    default: return machine_item(f, options);
  }
}

// Adds one item per artifact folder of a worktree that itself is kept. The filters run in the same
// order as in plan (tier, age, patterns), but size and tier belong to the single folder, while the
// age is the worktree's.
void plan_strip(const Finding& worktree, const Selection& selection, const PlanOptions& options,
                std::int64_t now_secs, std::vector<PlanItem>& items, Excluded& excluded) {
  struct Entry {
    std::string path;
    std::uint64_t size;
  };
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  if (const Json* artifacts = detail(worktree, "artifacts"); artifacts && artifacts->is_array()) {
    for (std::size_t i = 0; i < artifacts->size(); ++i) {
      const Json& element = (*artifacts)[i];
      // A malformed element is passed over, and since `i` still advances, the raw paths stay
      // matched to their elements by position.
      if (!element.is_object()) continue;
      const auto path = element.find("path");
      const auto size = element.find("size_bytes");
      if (path == element.end() || !path->is_string() || size == element.end()) continue;
      const auto bytes = non_negative(*size);
      if (!bytes) continue;
      const std::string* raw = raw_detail_path(worktree, "artifacts", i);
      entries.push_back({raw ? *raw : path->get<std::string>(), *bytes});
      total = saturating_add(total, *bytes);
    }
  }
  // Counts the worktree as one excluded item with the size of all its readable artifacts: two
  // folders of 30 and 70 bytes add 1 item and 100 bytes.
  auto add_whole = [&](Count& count) {
    count.items = saturating_add(count.items, 1);
    count.bytes = saturating_add(count.bytes, total);
  };
  if (worktree.status == Status::Orphan) return add_whole(excluded.orphan);
  const auto gitdir = detail_path(worktree, "gitdir");
  if (entries.empty() || !gitdir) return add_whole(excluded.nothing_to_do);

  std::vector<std::string> worktree_candidates;
  for (const Entry& entry : entries) {
    // A folder outside the worktree, or the worktree itself, is dropped without being counted; the
    // executor would refuse it too.
    if (!strictly_below(entry.path, worktree.path)) continue;
    const auto last = last_component(entry.path);
    const std::string name = last ? lossy_utf8(*last) : std::string();
    // Dependency folders get the expensive tier because restoring them costs more than a rebuild,
    // so one worktree can have folders in both tiers.
    const Tier tier = artifacts::is_dependency_dir(name) ? Tier::RegenerableExpensive : Tier::Regenerable;
    if (!selection.tiers.count(tier)) {
      excluded.tier.add(entry.size);
      continue;
    }
    if (!old_enough(worktree, selection.older_than_days, now_secs)) {
      excluded.older_than.add(entry.size);
      continue;
    }
    const std::string path_text = lossy_path(entry.path);
    // Joins name and path, for example node_modules:/w/app/node_modules, so folders of the same
    // name remain distinct.
    std::string id = name + ":" + path_text;
    if (!selection.only.empty()) {
      // Built once, on the first folder that gets this far. As the worktree's own candidates are
      // included, a pattern that matches the worktree selects all folders that reach this test.
      if (worktree_candidates.empty()) worktree_candidates = candidates_of(worktree);
      std::vector<std::string> candidates = worktree_candidates;
      candidates.push_back(id);
      candidates.push_back(name);
      candidates.push_back(path_text);
      if (!matches_any(selection.only, candidates)) {
        excluded.only.add(entry.size);
        continue;
      }
    }
    PlanItem item;
    item.id = std::move(id);
    item.category = Category::Worktrees;
    item.kind = name;
    item.name = name;
    item.path = entry.path;
    item.project = worktree.path;
    item.size_bytes = entry.size;
    item.tier = tier;
    item.status = worktree.status;
    item.reason = "git-ignored artifact folder; the worktree is kept";
    item.action = path_action(options);
    item.paths = {entry.path};
    // Keeps the worktree and its gitdir so the executor can examine the worktree again before it
    // touches the folder.
    item.guard.value = Guard::StripArtifact{worktree.path, *gitdir};
    item.guard.text_only_paths = text_only_paths(worktree);
    items.push_back(std::move(item));
  }
}

Plan plan(const std::vector<Finding>& findings, const Selection& selection, const PlanOptions& options) {
  // The time is taken once, so all findings are measured against the same moment.
  const std::int64_t now = options.now ? *options.now : now_secs();
  Plan out;
  out.permanent = options.permanent;
  Excluded& ex = out.excluded;
  for (const Finding& f : findings) {
    // Findings out of scope and active ones leave no trace in the counts, unlike those rejected
    // further down.
    if (!selection.scopes.count(scope_of(f.category))) continue;
    if (f.status == Status::Active) continue;
    // Must come before the Review test: stripping keeps the worktree, so one that awaits review
    // may still lose its artifact folders.
    if (f.category == Category::Worktrees && selection.strip_artifacts) {
      plan_strip(f, selection, options, now, out.items, ex);
      continue;
    }
    if (f.status == Status::Review) {
      ex.review.add(f.size_bytes);
      continue;
    }
    if (f.status == Status::Orphan) {
      ex.orphan.add(f.size_bytes);
      continue;
    }
    // A removable finding can still have a tier that asks for review; it joins the same count.
    if (f.tier == Tier::Review) {
      ex.review.add(f.size_bytes);
      continue;
    }
    if (!f.cleanup) {
      ex.nothing_to_do.add(f.size_bytes);
      continue;
    }
    // A finding is counted under the first filter that rejects it. One that fails both tier and
    // age adds to the tier count alone, so no bytes are counted twice.
    if (!selection.tiers.count(f.tier)) {
      ex.tier.add(f.size_bytes);
      continue;
    }
    if (!old_enough(f, selection.older_than_days, now)) {
      ex.older_than.add(f.size_bytes);
      continue;
    }
    if (!selection.only.empty() && !matches_any(selection.only, candidates_of(f))) {
      ex.only.add(f.size_bytes);
      continue;
    }
    if (auto item = item_for(f, options))
      out.items.push_back(std::move(*item));
    else
      ex.nothing_to_do.add(f.size_bytes);
  }
  // Done before the sum, because the size of an outer folder already includes the inner one: /a
  // with 100 bytes and /a/b with 40 give 100, not 140. With keep_nested both stay and are summed;
  // subset drops nested items again after the user has picked.
  if (!options.keep_nested) out.items = drop_nested(std::move(out.items));
  sort_items(out.items);
  out.planned_bytes = sum_sizes(out.items);
  return out;
}

// Drops an item if any of its targets lies strictly below a target of another item. Two items with
// the same target are both kept, since neither is below the other.
std::vector<PlanItem> drop_nested(std::vector<PlanItem> items) {
  // Copied as strings, because the loop below moves items away while this list is still being
  // searched.
  std::vector<std::string> all;
  for (const auto& item : items)
    for (auto t : targets(item)) all.emplace_back(t);
  std::vector<PlanItem> kept;
  kept.reserve(items.size());
  for (auto& item : items) {
    const auto own = targets(item);
    // An item's own targets must not count against it: one that lists both /a and /a/b would
    // otherwise drop itself.
    const auto is_own = [&](const std::string& p) {
      return std::any_of(own.begin(), own.end(), [&](std::string_view o) { return paths_equal(o, p); });
    };
    const bool nested = std::any_of(own.begin(), own.end(), [&](std::string_view t) {
      return std::any_of(all.begin(), all.end(), [&](const std::string& p) { return strictly_below(t, p) && !is_own(p); });
    });
    if (!nested) kept.push_back(std::move(item));
  }
  return kept;
}

// Builds a new plan from the picked indexes into `items` and leaves this one unchanged. `tiers`
// decides under which reason an unpicked item is counted.
Plan Plan::subset(const std::set<std::size_t>& picked, const std::set<Tier>& tiers) const {
  std::vector<std::string> picked_targets;
  // An index past the end is ignored.
  for (std::size_t i : picked)
    if (i < items.size())
      for (auto t : targets(items[i])) picked_targets.emplace_back(t);

  Plan out;
  out.permanent = permanent;
  out.excluded = excluded;
  std::vector<PlanItem> chosen;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PlanItem& item = items[i];
    if (picked.count(i)) {
      chosen.push_back(item);
      continue;
    }
    const auto own = targets(item);
    const bool covered = std::any_of(own.begin(), own.end(), [&](std::string_view t) {
      return std::any_of(picked_targets.begin(), picked_targets.end(),
                         [&](const std::string& p) { return strictly_below(t, p); });
    });
    // A covered item goes along with the picked folder around it, so it is not counted as left
    // out. With /a picked, /a/b is passed over here, while an unpicked /c is counted as deselected
    // if its tier is in `tiers`, else under tier.
    if (covered) continue;
    (tiers.count(item.tier) ? out.excluded.deselected : out.excluded.tier).add(item.size_bytes);
  }
  out.items = drop_nested(std::move(chosen));
  out.planned_bytes = sum_sizes(out.items);
  return out;
}

// Returns pointers into `findings`, which must outlive the result and not be resized. The tier
// selection is not applied, so findings appear here whichever tiers were chosen.
std::vector<const Finding*> held_for_review(const std::vector<Finding>& findings, const Selection& selection,
                                            std::int64_t now_secs) {
  std::vector<const Finding*> out;
  for (const Finding& f : findings) {
    if (!selection.scopes.count(scope_of(f.category))) continue;
    // In strip mode plan handles worktrees through plan_strip and never counts them as held for
    // review, so they are left out here too.
    if (f.category == Category::Worktrees && selection.strip_artifacts) continue;
    // Mirrors the two review tests in plan; an orphan with the Review tier belongs to the orphan
    // count and is not listed.
    const bool review =
        f.status == Status::Review || (f.status == Status::Removable && f.tier == Tier::Review);
    if (!review) continue;
    if (!old_enough(f, selection.older_than_days, now_secs)) continue;
    if (!selection.only.empty() && !matches_any(selection.only, candidates_of(f))) continue;
    out.push_back(&f);
  }
  // Uses the same order as sort_items, so both lists read alike.
  std::stable_sort(out.begin(), out.end(), [](const Finding* a, const Finding* b) {
    if (a->category != b->category) return a->category < b->category;
    if (a->size_bytes != b->size_bytes) return a->size_bytes > b->size_bytes;
    return a->id < b->id;
  });
  return out;
}

}  // namespace sorvane::clean
