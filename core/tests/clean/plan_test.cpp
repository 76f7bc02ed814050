/*
 * Feeds hand-built findings to plan() and checks which become items and which land in an exclusion
 * count. The builders make findings that pass the default selection, so a test changes one detail
 * and watches where the finding goes. Further tests check item contents, guards, nesting and
 * order, then the paths built on the same findings: strip mode, subset(), held_for_review() and
 * the JSON form. Apart from the test that uses a TempDir, the paths are plain strings that need
 * not exist on disk.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "sorvane/clean/plan.h"

namespace sorvane::clean {
namespace {

// A fixed time passed to plan() and held_for_review(), so no result depends on when the test runs.
constexpr std::int64_t kNow = 1'700'000'000;

// Common base of the builders. It sets no cleanup, so a Removable cache made directly with it ends
// in nothing_to_do; the wrappers below add one. The default size of 100 matters to tests that sum
// bytes or rely on equal sizes to force a tie.
Finding finding(Category category, std::string id, std::string path, Status status, Tier tier = Tier::Regenerable,
                std::uint64_t size = 100) {
  Finding f;
  f.id = std::move(id);
  f.category = category;
  f.kind = category == Category::Worktrees ? std::string("worktree") : std::string("kind");
  f.path = std::move(path);
  f.size_bytes = size;
  f.status = status;
  f.tier = tier;
  f.reason = std::string("because");
  // 40 is above the 30 days of all_scopes(), so age excludes nothing unless a test changes this
  // value or raises the limit.
  f.details["idle_days"] = 40;
  return f;
}

// A worktree that plans cleanly needs main_repo and gitdir as absolute paths. The table below
// removes or spoils one of them and expects nothing_to_do.
Finding worktree(std::string path, Status status = Status::Removable) {
  Finding f = finding(Category::Worktrees, "wt:" + path, path, status);
  f.details["main_repo"] = "/src/repo";
  f.details["gitdir"] = "/src/repo/.git/worktrees/x";
  f.cleanup = Cleanup::run({"git", "-C", "/src/repo", "worktree", "remove", path});
  return f;
}

// To be planned, an artifact needs project_kind "repo", an absolute project and a trash cleanup
// that names exactly its own path. Each of these has a row in the table that breaks it.
Finding artifact(std::string path, std::string project = "/src/app") {
  Finding f = finding(Category::Artifacts, "art:" + path, path, Status::Removable);
  f.details["project_kind"] = "repo";
  f.details["project"] = project;
  f.cleanup = Cleanup::trash({path});
  return f;
}

// The path shown and the paths trashed are separate arguments, so a test can make them differ:
// "twin" further down is shown as /c/twin but trashes /c/cache.
Finding cache_trash(std::string path, std::vector<std::string> paths) {
  Finding f = finding(Category::PackageCaches, "cache:" + path, path, Status::Removable);
  f.cleanup = Cleanup::trash(std::move(paths));
  return f;
}

// Takes the argv as given, even empty or with an empty program name, because plan() has to turn
// both down.
Finding cache_command(std::string path, std::vector<std::string> argv) {
  Finding f = finding(Category::PackageCaches, "cmd:" + path, path, Status::Removable);
  f.cleanup = Cleanup::run(std::move(argv));
  return f;
}

// Accepts what the builders make: all three scopes, the regenerable tier, idle for at least 30
// days. Tests copy it and change single fields, so a new default here shifts many expectations.
Selection all_scopes() {
  Selection s;
  s.scopes = {Scope::Worktrees, Scope::Artifacts, Scope::Caches};
  s.tiers = {Tier::Regenerable};
  s.older_than_days = 30;
  return s;
}

PlanOptions at_now(bool permanent = false, bool keep_nested = false) {
  PlanOptions o;
  o.now = kNow;
  o.permanent = permanent;
  o.keep_nested = keep_nested;
  return o;
}

// The name of the one count that holds exactly this finding, "item" when it
// was planned, "none" when nothing took it.
std::string where(const Plan& p) {
  // Every count is looked at, not just the first non-zero one. A finding counted twice would give
  // a joined name such as "tier+older_than", which matches no expected value, so double counting
  // fails the table.
  const std::pair<const char*, const Count*> counts[] = {
      {"review", &p.excluded.review},         {"orphan", &p.excluded.orphan},
      {"tier", &p.excluded.tier},             {"older_than", &p.excluded.older_than},
      {"only", &p.excluded.only},             {"nothing_to_do", &p.excluded.nothing_to_do},
      {"deselected", &p.excluded.deselected},
  };
  std::vector<std::string_view> names;
  for (const auto& [name, count] : counts)
    if (count->items) names.push_back(name);
  if (!p.items.empty()) names.push_back("item");
  if (names.empty()) return "none";
  std::string out(names[0]);
  // Starts at 1 because the first name is already in the string.
  for (std::size_t i = 1; i < names.size(); ++i) out.append(1, '+').append(names[i]);
  return out;
}

// Each row plans one finding alone, so a non-zero count can come from that finding only. Together
// the rows also pin the order of the checks: a finding that would fail two of them must be counted
// under the first.
TEST(Plan, OneRowPerFindingShape) {
  struct Row {
    const char* what;
    std::function<Finding()> make;
    const char* expected;
  };
  const Row rows[] = {
      {"removable worktree", [] { return worktree("/src/repo-wt"); }, "item"},
      {"active worktree is ignored", [] { return worktree("/src/repo-wt", Status::Active); }, "none"},
      {"review worktree", [] { return worktree("/src/repo-wt", Status::Review); }, "review"},
      {"orphan worktree", [] { return worktree("/src/repo-wt", Status::Orphan); }, "orphan"},
      {"worktree without main_repo",
       [] {
         auto f = worktree("/src/repo-wt");
         // Without the main repository there is no place to run the removal from, so no item is
         // made.
         f.details.erase("main_repo");
         return f;
       },
       "nothing_to_do"},
      {"worktree with a relative gitdir",
       [] {
         auto f = worktree("/src/repo-wt");
         f.details["gitdir"] = "repo/.git";
         return f;
       },
       "nothing_to_do"},
      {"worktree with a non-string main_repo",
       [] {
         auto f = worktree("/src/repo-wt");
         // A JSON number is not a path; it must count like a missing value instead of throwing.
         f.details["main_repo"] = 3;
         return f;
       },
       "nothing_to_do"},
      {"removable finding of tier review",
       [] { return finding(Category::PackageCaches, "c", "/c/x", Status::Removable, Tier::Review); }, "review"},
      {"no cleanup is tested before the tier",
       [] { return finding(Category::PackageCaches, "c", "/c/x", Status::Removable, Tier::RegenerableExpensive); },
       "nothing_to_do"},
      {"tier not selected",
       [] {
         auto f = cache_trash("/c/x", {"/c/x"});
         // This finding has a valid cleanup, so it gets as far as the tier check. The row before
         // has the same tier but no cleanup and stops earlier, at nothing_to_do.
         f.tier = Tier::RegenerableExpensive;
         return f;
       },
       "tier"},
      {"idle exactly 30 days passes",
       [] {
         auto f = cache_trash("/c/x", {"/c/x"});
         // The limit is inclusive: with older_than_days at 30, 30 passes and the 29 of the next
         // row does not.
         f.details["idle_days"] = 30;
         return f;
       },
       "item"},
      {"idle 29 days",
       [] {
         auto f = cache_trash("/c/x", {"/c/x"});
         f.details["idle_days"] = 29;
         return f;
       },
       "older_than"},
      {"idle days unknown",
       [] {
         auto f = cache_trash("/c/x", {"/c/x"});
         // An unknown age counts as too young, so an item is not planned on missing evidence.
         f.details.erase("idle_days");
         return f;
       },
       "older_than"},
      {"artifact of a repository", [] { return artifact("/src/app/node_modules"); }, "item"},
      {"artifact with two cleanup paths",
       [] {
         auto f = artifact("/src/app/node_modules");
         // The second folder is not the finding's own path, so the whole artifact is refused, not
         // cut down to the matching one.
         f.cleanup = Cleanup::trash({"/src/app/node_modules", "/src/app/dist"});
         return f;
       },
       "nothing_to_do"},
      {"artifact whose cleanup path is another one",
       [] {
         auto f = artifact("/src/app/node_modules");
         // If this were accepted, the plan would show one folder and trash another.
         f.cleanup = Cleanup::trash({"/src/app/dist"});
         return f;
       },
       "nothing_to_do"},
      {"artifact whose cleanup path differs only by a trailing slash",
       [] {
         auto f = artifact("/src/app/node_modules");
         // The comparison ignores a trailing slash, since both spellings name the same folder.
         f.cleanup = Cleanup::trash({"/src/app/node_modules/"});
         return f;
       },
       "item"},
      {"artifact inside a worktree",
       [] {
         auto f = artifact("/src/app/node_modules");
         // The cleanup is still valid here; the project_kind alone keeps the artifact out.
         f.details["project_kind"] = "worktree";
         return f;
       },
       "nothing_to_do"},
      {"artifact with a relative project", [] { return artifact("/src/app/node_modules", "app"); }, "nothing_to_do"},
      {"artifact with a command cleanup",
       [] {
         auto f = artifact("/src/app/node_modules");
         // Commands are accepted for caches, as the next row shows, but not for artifacts.
         f.cleanup = Cleanup::run({"rm", "-rf", "x"});
         return f;
       },
       "nothing_to_do"},
      {"cache with a command", [] { return cache_command("/c/npm", {"npm", "cache", "clean"}); }, "item"},
      {"cache with an empty command", [] { return cache_command("/c/npm", {}); }, "nothing_to_do"},
      {"cache whose program is empty", [] { return cache_command("/c/npm", {"", "x"}); }, "nothing_to_do"},
      {"cache trash of absolute paths", [] { return cache_trash("/c/x", {"/c/x/a", "/c/x/b"}); }, "item"},
      {"cache trash with a URL", [] { return cache_trash("/c/x", {"/c/x/a", "file:///c/x"}); }, "nothing_to_do"},
      {"cache trash with a relative path", [] { return cache_trash("/c/x", {"c/x"}); }, "nothing_to_do"},
      {"cache trash without paths", [] { return cache_trash("/c/x", {}); }, "nothing_to_do"},
  };
  for (const auto& row : rows) {
    // The selection and options are the same for every row, so the difference in outcome comes
    // from the finding alone.
    const Plan p = plan({row.make()}, all_scopes(), at_now());
    EXPECT_EQ(where(p), row.expected) << row.what;
  }
}

// Covers the fields and the guard that each kind of source gives its item. Real folders are needed
// because the guards of cache items depend on what is on disk: a folder, a link or nothing.
TEST(Plan, ItemShapesBySource) {
  sorvane::testing::TempDir tmp;
  const std::string real = tmp.mkdir("real/cache");
  tmp.symlink(tmp / "real", "link");
  // Names the same folder as real, but through the link, so the resolved parent differs from the
  // parent as written.
  const std::string via_link = tmp / "link/cache";

  Finding wt = worktree("/src/repo-wt");
  // The number 42 has to reach the worktree guard, and "feature" has to replace the name otherwise
  // taken from the last path component.
  wt.details["merged_pr"] = Json{{"number", 42}};
  wt.details["name"] = "feature";
  Finding art = artifact("/src/app/node_modules");
  art.details["size_is_upper_bound"] = false;
  Finding cmd = cache_command(real, {"npm", "cache", "clean", "--force"});
  cmd.details["size_is_upper_bound"] = true;
  Finding cmd_link = cache_command(tmp / "link", {"tool", "clean"});
  Finding cmd_gone = cache_command(tmp / "gone", {"tool", "clean"});
  // The second path has no existing parent folder, which gives the parents list one known and one
  // unknown entry.
  Finding paths = cache_trash(via_link, {via_link, tmp / "missing/x"});

  const Plan p = plan({wt, art, cmd, cmd_link, cmd_gone, paths}, all_scopes(), at_now());
  ASSERT_EQ(p.items.size(), 6u);
  // Looking items up by id keeps these checks independent of the sort order, which
  // NestedItemsAndOrder covers. The reference points into p.items, so p must outlive it.
  auto by_id = [&](const std::string& id) -> const PlanItem& {
    for (const auto& item : p.items)
      if (item.id == id) return item;
    // A missing item ends the test with this message; there is no valid reference to return.
    throw std::runtime_error("no item " + id);
  };

  const PlanItem& w = by_id(wt.id);
  EXPECT_EQ(w.action, ActionKind::WorktreeRemove);
  EXPECT_EQ(w.command, worktree_remove_argv("/src/repo", "/src/repo-wt"));
  EXPECT_TRUE(w.paths.empty());
  EXPECT_FALSE(w.project);
  EXPECT_EQ(w.name, "feature");
  // Building the whole variant compares the held alternative and its fields at once. The outer
  // parentheses keep the macro from splitting the argument at the commas inside the braces.
  EXPECT_EQ(w.guard.value, (decltype(w.guard.value){Guard::Worktree{42, "/src/repo", "/src/repo/.git/worktrees/x"}}));

  const PlanItem& a = by_id(art.id);
  EXPECT_EQ(a.action, ActionKind::Trash);
  EXPECT_EQ(a.paths, std::vector<std::string>{"/src/app/node_modules"});
  EXPECT_EQ(a.project, std::optional<std::string>("/src/app"));
  // No name detail is set on this finding, so the last path component is used.
  EXPECT_EQ(a.name, "node_modules");
  EXPECT_FALSE(a.size_is_upper_bound);
  EXPECT_EQ(a.guard.value, (decltype(a.guard.value){Guard::ProjectArtifact{"/src/app"}}));

  const PlanItem& c = by_id(cmd.id);
  EXPECT_EQ(c.action, ActionKind::Command);
  EXPECT_EQ(c.command, (std::vector<std::string>{"npm", "cache", "clean", "--force"}));
  EXPECT_TRUE(c.size_is_upper_bound);
  // The folder is recorded only where the finding's path is itself an existing directory; the link
  // and the missing path give nullopt.
  EXPECT_EQ(std::get<Guard::Command>(c.guard.value).folder, std::optional<std::string>(real));
  EXPECT_EQ(std::get<Guard::Command>(by_id(cmd_link.id).guard.value).folder, std::nullopt);  // a link is no folder
  EXPECT_EQ(std::get<Guard::Command>(by_id(cmd_gone.id).guard.value).folder, std::nullopt);

  const PlanItem& t = by_id(paths.id);
  EXPECT_EQ(t.action, ActionKind::Trash);
  EXPECT_EQ(t.paths, (std::vector<std::string>{via_link, tmp / "missing/x"}));
  // Entries match paths by index. The parent of via_link is the link, recorded as the folder it
  // resolves to; the missing parent stays nullopt.
  EXPECT_EQ(std::get<Guard::Paths>(t.guard.value).parents,
            (std::vector<std::optional<std::string>>{tmp / "real", std::nullopt}));
}

// A fresh scan keeps the raw bytes of detail paths beside their lossy text;
// a finding read back from JSON has only the text, and where that text lost
// bytes the item must not act on it.
TEST(Plan, DetailPathsPreferRawBytes) {
  // The bytes 0xff and 0xfe cannot occur in valid UTF-8, so the lossy text below differs from the
  // real path.
  const std::string project = "/src/bad\xff\xfe";
  const std::string text = lossy_path(project);
  // The finding's own path keeps the raw bytes while its project detail has only the text, as
  // after a round trip through JSON.
  Finding art = artifact(project + "/target", text);
  Finding wt = worktree("/wt/f\xff");
  wt.details["gitdir"] = lossy_path("/src/repo/.git/worktrees/f\xff");
  wt.details["artifacts"] = Json::array({Json{{"path", lossy_path(wt.path + "/target")}, {"size_bytes", 7}}});

  // The copies gain detail_paths and the first two stay text only, so each pair differs in nothing
  // but the raw bytes.
  Finding art_raw = art, wt_raw = wt;
  art_raw.detail_paths["project"] = {project};
  wt_raw.detail_paths["gitdir"] = {"/src/repo/.git/worktrees/f\xff"};
  wt_raw.detail_paths["main_repo"] = {"/src/repo"};
  wt_raw.detail_paths["artifacts"] = {wt.path + "/target"};

  // detail_path() returns the raw entry when there is one and falls back to the text otherwise.
  EXPECT_EQ(detail_path(art_raw, "project"), project);
  EXPECT_EQ(detail_path(art, "project"), text);
  const Plan raw = plan({art_raw, wt_raw}, all_scopes(), at_now());
  const Plan lossy = plan({art, wt}, all_scopes(), at_now());
  ASSERT_EQ(raw.items.size(), 2u);
  ASSERT_EQ(lossy.items.size(), 2u);
  for (const auto& item : raw.items) EXPECT_FALSE(item.guard.text_only_paths) << item.id;
  for (const auto& item : lossy.items) EXPECT_TRUE(item.guard.text_only_paths) << item.id;
  // Worktrees sort before artifacts, so index 1 is the artifact and index 0 the worktree, although
  // they were passed the other way round.
  EXPECT_EQ(std::get<Guard::ProjectArtifact>(raw.items[1].guard.value).project, project);
  EXPECT_EQ(std::get<Guard::Worktree>(raw.items[0].guard.value).gitdir, "/src/repo/.git/worktrees/f\xff");

  // The text of the artifacts entry no longer starts with the worktree's raw path. Getting the raw
  // path in the item shows that it came from detail_paths.
  Selection strip = all_scopes();
  strip.strip_artifacts = true;
  const Plan stripped = plan({wt_raw}, strip, at_now());
  ASSERT_EQ(stripped.items.size(), 1u);
  EXPECT_EQ(stripped.items[0].paths, std::vector<std::string>{wt.path + "/target"});

  // Valid UTF-8 text is the path itself, raw bytes or not.
  EXPECT_FALSE(plan({artifact("/src/app/target")}, all_scopes(), at_now()).items.at(0).guard.text_only_paths);
}

// Permanent mode turns Trash into Delete. Worktree removal and cache commands have no trash step
// to replace, so their actions stay as they are.
TEST(Plan, PermanentTurnsOnlyPathItemsIntoDeletes) {
  const Plan p = plan({worktree("/w/one"), artifact("/src/app/target"), cache_command("/c/n", {"npm", "x"}),
                       cache_trash("/c/y", {"/c/y"})},
                      all_scopes(), at_now(/*permanent=*/true));
  ASSERT_EQ(p.items.size(), 4u);
  EXPECT_TRUE(p.permanent);
  // Collecting the actions in plan order lets one comparison check both the kinds and the order.
  std::vector<ActionKind> actions;
  for (const auto& item : p.items) actions.push_back(item.action);
  // worktrees, artifacts, then the two caches of equal size by id ("cache:" < "cmd:")
  EXPECT_EQ(actions, (std::vector<ActionKind>{ActionKind::WorktreeRemove, ActionKind::Delete, ActionKind::Delete,
                                              ActionKind::Command}));
}

TEST(Plan, ScopesAndPatterns) {
  // A finding outside the selected scopes is dropped without a trace: no item and no count, so
  // Excluded stays equal to its default.
  Selection none = all_scopes();
  none.scopes.clear();
  const Plan empty = plan({worktree("/w/a"), artifact("/src/app/target"), cache_trash("/c/y", {"/c/y"})}, none, at_now());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.excluded, Excluded{});

  // Only one of the two removable artifacts matches the pattern; /src/app/target passes the other
  // checks and is counted under only.
  Selection only = all_scopes();
  only.only = {"*node_modules"};
  const Plan p = plan({finding(Category::Artifacts, "r", "/src/x/dist", Status::Review), artifact("/src/app/target"),
                       artifact("/src/app/node_modules")},
                      only, at_now());
  EXPECT_EQ(p.excluded.review.items, 1u);  // review comes before the patterns
  EXPECT_EQ(p.excluded.only.items, 1u);
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].path, "/src/app/node_modules");

  // Strip mode works on worktrees, so it yields nothing when their scope is off, and the worktree
  // is not counted either.
  Selection strip_without_worktrees = all_scopes();
  strip_without_worktrees.scopes = {Scope::Artifacts};
  strip_without_worktrees.strip_artifacts = true;
  const Plan q = plan({worktree("/w/a")}, strip_without_worktrees, at_now());
  EXPECT_EQ(where(q), "none");
}

// Sizes are Json, not integers, so a test can pass a negative number or a string. Any artifacts
// already on the finding are replaced.
Finding with_artifacts(Finding wt, std::vector<std::pair<std::string, Json>> entries) {
  Json list = Json::array();
  for (auto& [path, size] : entries) list.push_back(Json{{"path", path}, {"size_bytes", size}});
  wt.details["artifacts"] = list;
  return wt;
}

// In strip mode a worktree becomes one item for each artifact folder inside it, and the worktree
// itself stays. Review worktrees are allowed here, unlike in a normal plan; orphans are still
// excluded.
TEST(PlanStrip, ExpandsWorktreesIntoTheirArtifactFolders) {
  Selection s = all_scopes();
  s.strip_artifacts = true;
  // Both tiers are needed for the first part: venv comes out as RegenerableExpensive and target as
  // Regenerable.
  s.tiers = {Tier::Regenerable, Tier::RegenerableExpensive};

  // Two of the six entries survive. "/w/a" is the worktree itself, "/w/ab/dist" shares only a
  // string prefix with it and lies outside, and the sizes -1 and "3" are not valid byte counts.
  Finding review = with_artifacts(worktree("/w/a", Status::Review),
                                  {{"/w/a/venv", 1000}, {"/w/a/target", 2000}, {"/w/a", 5}, {"/w/ab/dist", 7},
                                   {"/w/a/bad", -1}, {"/w/a/bad2", "3"}});
  review.tier = Tier::Review;  // the worktree's own tier plays no part
  const Plan p = plan({review}, s, at_now());
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.excluded, Excluded{});  // the worktree itself and the outside entries are uncounted
  const PlanItem& target = p.items[0];  // larger first
  // The id joins the kind and the path, which is what lets the "dist:*" pattern below pick folders
  // by kind.
  EXPECT_EQ(target.id, "target:/w/a/target");
  EXPECT_EQ(target.category, Category::Worktrees);
  EXPECT_EQ(target.kind, "target");
  EXPECT_EQ(target.status, Status::Review);
  EXPECT_EQ(target.tier, Tier::Regenerable);
  EXPECT_EQ(target.project, std::optional<std::string>("/w/a"));
  EXPECT_EQ(target.reason, "git-ignored artifact folder; the worktree is kept");
  EXPECT_EQ(target.paths, std::vector<std::string>{"/w/a/target"});
  EXPECT_EQ(target.guard.value, (decltype(target.guard.value){Guard::StripArtifact{"/w/a", "/src/repo/.git/worktrees/x"}}));
  EXPECT_EQ(p.items[1].tier, Tier::RegenerableExpensive);

  const Plan orphan =
      plan({with_artifacts(worktree("/w/o", Status::Orphan), {{"/w/o/a", 1000}, {"/w/o/b", 2000}})}, s, at_now());
  EXPECT_TRUE(orphan.items.empty());
  // The orphan counts as one finding, with the bytes of its artifact entries: 1000 + 2000 = 3000.
  // Its own size of 100 is not used.
  EXPECT_EQ(orphan.excluded.orphan, (Count{1, 3000}));

  Finding no_gitdir = with_artifacts(worktree("/w/n"), {{"/w/n/dist", 10}});
  no_gitdir.details.erase("gitdir");
  // One worktree has an artifact of 10 bytes but no gitdir, the other has no artifacts at all.
  // Both are counted, which gives 2 items and 10 bytes.
  const Plan nothing = plan({no_gitdir, worktree("/w/empty")}, s, at_now());
  EXPECT_EQ(nothing.excluded.nothing_to_do, (Count{2, 10}));

  Selection narrow = s;
  narrow.tiers = {Tier::Regenerable};
  narrow.only = {"dist:*"};
  // Here each folder is filtered by itself. node_modules fails both the tier and the pattern but
  // is counted under tier alone, so the tier comes first. build then fails the pattern with its 4
  // bytes, and dist is left.
  const Plan filtered = plan(
      {with_artifacts(worktree("/w/f"), {{"/w/f/node_modules", 1}, {"/w/f/dist", 2}, {"/w/f/build", 4}})}, narrow,
      at_now());
  EXPECT_EQ(filtered.excluded.tier, (Count{1, 1}));
  EXPECT_EQ(filtered.excluded.only, (Count{1, 4}));
  ASSERT_EQ(filtered.items.size(), 1u);
  EXPECT_EQ(filtered.items[0].id, "dist:/w/f/dist");

  Selection old = s;
  // The age is that of the worktree: its idle_days of 40 is under 90, so its 5 artifact bytes go
  // to older_than.
  old.older_than_days = 90;
  const Plan young = plan({with_artifacts(worktree("/w/y"), {{"/w/y/dist", 5}})}, old, at_now());
  EXPECT_EQ(young.excluded.older_than, (Count{1, 5}));
}

// An item is dropped when another item's path contains its own. The order is by category, then
// larger size, then id.
TEST(Plan, NestedItemsAndOrder) {
  const Finding outer = cache_trash("/c/cache", {"/c/cache"});
  const Finding inner = cache_trash("/c/cache/sub", {"/c/cache/sub"});
  // Shares the text "/c/cache" with outer but is not inside it, so a plain prefix comparison would
  // drop it wrongly.
  const Finding sibling = cache_trash("/c/cache-old", {"/c/cache-old"});
  // Trashes the very same path as outer. Equal paths are not nesting, so both items stay.
  const Finding twin = cache_trash("/c/twin", {"/c/cache"});
  // Its second path lies inside its first. An item must not be dropped because of its own paths.
  const Finding self_nested = cache_trash("/c/self", {"/c/self", "/c/self/inner"});

  // inner comes before outer, so the result cannot depend on the container being seen first.
  const Plan dropped = plan({inner, outer, sibling, twin, self_nested}, all_scopes(), at_now());
  std::vector<std::string> ids;
  for (const auto& item : dropped.items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"cache:/c/cache", "cache:/c/cache-old", "cache:/c/self", "cache:/c/twin"}));

  const Plan kept = plan({inner, outer}, all_scopes(), at_now(false, /*keep_nested=*/true));
  EXPECT_EQ(kept.items.size(), 2u);

  Finding big = artifact("/src/app/node_modules");
  // The huge artifact still comes after the worktree of 1 byte, which shows that category outranks
  // size. The two caches tie at 100 bytes and fall back to their ids.
  big.size_bytes = 1'000'000'000'000;
  Finding tiny = worktree("/w/t");
  tiny.size_bytes = 1;
  Finding b = cache_trash("/c/b", {"/c/b"}), a = cache_trash("/c/a", {"/c/a"});
  const Plan order = plan({big, b, a, tiny}, all_scopes(), at_now());
  ids.clear();
  for (const auto& item : order.items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"wt:/w/t", "art:/src/app/node_modules", "cache:/c/a", "cache:/c/b"}));
  EXPECT_EQ(order.planned_bytes, 1'000'000'000'000u + 1 + 100 + 100);
}

// subset() takes indexes into the items of the plan and the tiers still wanted, and builds a
// smaller plan with new counts.
TEST(Plan, SubsetCountsWhatWasLeftOut) {
  Finding outer = cache_trash("/c/cache", {"/c/cache"});
  outer.size_bytes = 300;
  Finding inner = cache_trash("/c/cache/sub", {"/c/cache/sub"});
  inner.size_bytes = 200;
  Finding other = cache_trash("/c/other", {"/c/other"});
  other.tier = Tier::RegenerableExpensive;
  Selection s = all_scopes();
  s.tiers = {Tier::Regenerable, Tier::RegenerableExpensive};
  // keep_nested is true so that outer and inner are both present and can be picked separately.
  const Plan full = plan({outer, inner, other}, s, at_now(false, true));
  ASSERT_EQ(full.items.size(), 3u);  // outer, inner, other by size

  // Nothing is picked. outer and inner count as deselected, 300 + 200 = 500, while other goes to
  // tier with its 100, so the tier is checked before the choice.
  const Plan none = full.subset({}, {Tier::Regenerable});
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(none.planned_bytes, 0u);
  EXPECT_EQ(none.excluded.deselected, (Count{2, 500}));
  EXPECT_EQ(none.excluded.tier, (Count{1, 100}));

  // Index 99 is past the end and is ignored. Of the items not picked, only other is counted, since
  // removing outer removes inner as well.
  const Plan outer_only = full.subset({0, 99}, {Tier::Regenerable, Tier::RegenerableExpensive});
  ASSERT_EQ(outer_only.items.size(), 1u);
  EXPECT_EQ(outer_only.items[0], full.items[0]);  // guard copied too
  EXPECT_EQ(outer_only.excluded.deselected, (Count{1, 100}));  // inner is covered, uncounted

  // Nested items are dropped again here, although the full plan kept them. That leaves 300 bytes,
  // not 500, so inner is not counted twice.
  const Plan both = full.subset({0, 1}, {Tier::Regenerable});
  ASSERT_EQ(both.items.size(), 1u);  // nested one dropped
  EXPECT_EQ(both.planned_bytes, 300u);
  EXPECT_EQ(both.excluded.tier, (Count{1, 100}));
}

// A finding is held when its status or its tier is review, and it must also pass the scope, age
// and pattern filters.
TEST(HeldForReview, ListsReviewFindingsThatMatchTheSelection) {
  Finding r1 = finding(Category::PackageCaches, "b", "/c/b", Status::Review, Tier::Regenerable, 10);
  // Removable by status but of tier Review, so it is held. The tiers of the selection do not
  // filter this list: they contain Regenerable alone.
  Finding r2 = finding(Category::PackageCaches, "a", "/c/a", Status::Removable, Tier::Review, 10);
  Finding r3 = finding(Category::Worktrees, "w", "/w/w", Status::Review, Tier::Review, 1);
  Finding young = finding(Category::PackageCaches, "y", "/c/y", Status::Review);
  young.details["idle_days"] = 3;
  Finding orphan = finding(Category::PackageCaches, "o", "/c/o", Status::Orphan);
  Finding removable = cache_trash("/c/r", {"/c/r"});
  // The result holds pointers to findings, so they are kept in a named vector and not passed as a
  // temporary.
  const std::vector<Finding> all = {r1, r2, r3, young, orphan, removable};

  auto ids = [](const std::vector<const Finding*>& list) {
    std::vector<std::string> out;
    for (const auto* f : list) out.push_back(f->id);
    return out;
  };
  Selection s = all_scopes();
  // The worktree comes first by category despite its 1 byte; a and b have equal sizes and sort by
  // id, not by input order. young fails the age limit with 3 days.
  EXPECT_EQ(ids(held_for_review(all, s, kNow)), (std::vector<std::string>{"w", "a", "b"}));
  // Strip mode can already act on the folders of a review worktree, so w is no longer listed as
  // held.
  s.strip_artifacts = true;
  EXPECT_EQ(ids(held_for_review(all, s, kNow)), (std::vector<std::string>{"a", "b"}));
  s.only = {"b"};
  EXPECT_EQ(ids(held_for_review(all, s, kNow)), (std::vector<std::string>{"b"}));
}

TEST(PlanJson, KeysAndPresence) {
  Excluded fresh;
  // The seventh count, deselected, is written only once it is non-zero; the other six keys are
  // present even at zero.
  EXPECT_EQ(to_json(fresh).size(), 6u);
  EXPECT_FALSE(to_json(fresh).contains("deselected"));
  fresh.deselected.add(5);
  EXPECT_EQ(to_json(fresh)["deselected"], (Json{{"bytes", 5}, {"items", 1}}));

  Selection s;
  // Scopes and tiers are given in reverse, so the text below also checks that the output order
  // does not follow the input.
  s.scopes = {Scope::Caches, Scope::Worktrees};
  s.tiers = {Tier::Review, Tier::Regenerable};
  EXPECT_EQ(to_json(s).dump(),
            R"({"older_than_days":null,"only":[],"scopes":["worktrees","caches"],"strip_artifacts":false,)"
            R"("tiers":["regenerable","review"]})");

  Finding wt = worktree("/src/repo-wt");
  // The byte 0xFF is not valid UTF-8, so the JSON has to show U+FFFD in its place.
  Finding art = artifact("/src/app/\xFFnode_modules", "/src/app");
  art.details["size_is_upper_bound"] = false;
  Finding cmd = cache_command("/c/npm", {"npm", "cache", "clean"});
  cmd.details["size_is_upper_bound"] = true;
  const Plan p = plan({wt, art, cmd}, all_scopes(), at_now());
  ASSERT_EQ(p.items.size(), 3u);
  // Comparing the full text also proves which keys are absent: a worktree item has no paths, no
  // project and no guard.
  EXPECT_EQ(to_json(p.items[0]).dump(),
            R"({"action":"worktree_remove","category":"worktrees","command":["git","-C","/src/repo","worktree",)"
            R"("remove","/src/repo-wt"],"id":"wt:/src/repo-wt","kind":"worktree","name":"repo-wt",)"
            R"("path":"/src/repo-wt","reason":"because","size_bytes":100,"status":"REMOVABLE","tier":"regenerable"})");
  const Json a = to_json(p.items[1]);
  EXPECT_FALSE(a.contains("command"));
  // The flag is written only when true; the detail was false on this finding, so the key is left
  // out.
  EXPECT_FALSE(a.contains("size_is_upper_bound"));
  EXPECT_EQ(a["paths"], Json::array({"/src/app/\xEF\xBF\xBDnode_modules"}));
  EXPECT_EQ(a["project"], "/src/app");
  EXPECT_EQ(p.items[1].path, "/src/app/\xFFnode_modules");  // the item keeps the bytes
  // A command item carries command where a trash item carries paths.
  const Json c = to_json(p.items[2]);
  EXPECT_TRUE(c.contains("command"));
  EXPECT_FALSE(c.contains("paths"));
  EXPECT_EQ(c["size_is_upper_bound"], true);
}

}  // namespace
}  // namespace sorvane::clean
