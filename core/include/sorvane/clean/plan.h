#pragma once
// One cleanup, planned: what the user asked for (Selection), what will be done
// (Plan of PlanItems), what was held back and why (Excluded), and the re-check
// data captured with each item (Guard). Planning reads findings only; its one
// look at the disk is a metadata read per command item and a canonical parent
// per Trash path.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sorvane/model.h"

namespace sorvane::clean {

// Declared order is the JSON order of a set of scopes.
enum class Scope { Worktrees, Artifacts, Caches };
enum class ActionKind { WorktreeRemove, Command, Trash, Delete };

Scope scope_of(Category c);

struct Selection {
  std::set<Scope> scopes;
  std::set<Tier> tiers;
  std::optional<std::uint64_t> older_than_days;
  std::vector<std::string> only;  // wildcard patterns
  bool strip_artifacts = false;
};

struct Count {
  std::uint64_t items = 0;
  std::uint64_t bytes = 0;
  void add(std::uint64_t size);  // one more item of `size` bytes (saturating)
  bool operator==(const Count&) const = default;
};

struct Excluded {
  Count review;
  Count orphan;
  Count tier;
  Count older_than;
  Count only;
  Count nothing_to_do;
  Count deselected;
  bool operator==(const Excluded&) const = default;
};

// What the item's re-check compares against, captured while planning.
struct Guard {
  struct Worktree {
    std::optional<std::uint64_t> merged_pr;
    std::string main_repo;
    std::string gitdir;
    bool operator==(const Worktree&) const = default;
  };
  struct StripArtifact {
    std::string worktree;
    std::string gitdir;
    bool operator==(const StripArtifact&) const = default;
  };
  struct ProjectArtifact {
    std::string project;
    bool operator==(const ProjectArtifact&) const = default;
  };
  // One entry per item path: its parent folder, canonical at planning time.
  struct Paths {
    std::vector<std::optional<std::string>> parents;
    bool operator==(const Paths&) const = default;
  };
  // The finding's path when it was a real (not symlinked) absolute folder.
  struct Command {
    std::optional<std::string> folder;
    bool operator==(const Command&) const = default;
  };

  std::variant<Worktree, StripArtifact, ProjectArtifact, Paths, Command> value;
  // A path the item needs was only known as text that lost undecodable
  // bytes (a finding read back from JSON): acting on that text would miss
  // the real folder, so the item is skipped and says why.
  bool text_only_paths = false;
  bool operator==(const Guard&) const = default;
};

struct PlanItem {
  std::string id;
  Category category = Category::Artifacts;
  std::string kind;
  std::string name;
  std::string path;                    // raw bytes
  std::optional<std::string> project;  // artifact folders only
  std::uint64_t size_bytes = 0;
  bool size_is_upper_bound = false;
  Tier tier = Tier::Regenerable;
  Status status = Status::Removable;
  std::string reason;
  ActionKind action = ActionKind::Trash;
  std::vector<std::string> command;  // non-empty for command and worktree_remove
  std::vector<std::string> paths;    // non-empty for trash and delete
  Guard guard;                       // never written to JSON
  bool operator==(const PlanItem&) const = default;
};

struct Plan {
  std::vector<PlanItem> items;
  std::uint64_t planned_bytes = 0;
  Excluded excluded;
  bool permanent = false;

  // The plan narrowed to the picked positions (past-the-end ones ignored).
  // Unpicked items count as deselected when their tier is in `tiers`, else
  // under tier, unless a picked folder covers them; nested items are dropped.
  Plan subset(const std::set<std::size_t>& picked, const std::set<Tier>& tiers) const;
};

struct PlanOptions {
  std::optional<std::int64_t> now;  // Unix seconds; absent: the clock
  bool permanent = false;
  bool keep_nested = false;  // keep items that lie inside other items
};

std::string_view to_text(Scope s);
std::string_view to_text(ActionKind a);

// Generic JSON values (keys sorted), as the clean document embeds them.
Json to_json(Scope s);
Json to_json(ActionKind a);
Json to_json(const Selection& s);
Json to_json(const Count& c);
Json to_json(const Excluded& e);
Json to_json(const PlanItem& item);

Plan plan(const std::vector<Finding>& findings, const Selection& selection, const PlanOptions& options);

// The item for one finding that passed every filter, or nothing when the
// finding's details or cleanup give the engine nothing it will act on.
std::optional<PlanItem> item_for(const Finding& f, const PlanOptions& options);

// Strip-artifacts: the items for the artifact folders of one worktree
// finding, appended to `items`; held-back folders go to `excluded`.
void plan_strip(const Finding& worktree, const Selection& selection, const PlanOptions& options,
                std::int64_t now_secs, std::vector<PlanItem>& items, Excluded& excluded);

// The paths an item removes: its paths for trash and delete, its path for
// worktree_remove, none for command.
std::vector<std::string_view> targets(const PlanItem& item);

// Items without those that lie inside another item's target, order kept.
std::vector<PlanItem> drop_nested(std::vector<PlanItem> items);

// Findings held back for review that would otherwise match the selection,
// sorted by category, size (largest first), id.
std::vector<const Finding*> held_for_review(const std::vector<Finding>& findings, const Selection& selection,
                                            std::int64_t now_secs);

// The path under detail `key`, absolute: its raw bytes when the finding
// kept them, else the details text.
std::optional<std::string> detail_path(const Finding& f, std::string_view key);

// The skip reason of an item whose paths were only known as lossy text.
inline constexpr std::string_view kTextOnlyPaths =
    "its path was read back as text and holds bytes that are not UTF-8; scan again to clean it";

// "git" "-C" MAIN "worktree" "remove" WORKTREE, the paths as lossy text.
std::vector<std::string> worktree_remove_argv(std::string_view main_repo, std::string_view worktree);

}  // namespace sorvane::clean
