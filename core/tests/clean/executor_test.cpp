/*
 * Drives the `Executor` with hand-built plans and checks the outcome, the message and what is left
 * on disk. The plan helpers record a guard, the state seen at planning time; a test then changes
 * the disk, or the guard, and expects the executor to notice before it acts. Most tests go through
 * `execute`, which collects the results and the callback's indices. The later tests make their
 * change after the re-checks through the `after_recheck` hook, or in the middle of them through a
 * replaced git, in both Trash and permanent mode.
 */
#include "sorvane/clean/executor.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "fixture.h"
#include "fixture_git.h"
#include "sorvane/clean/log.h"
#include "sorvane/clean/trash.h"

namespace sorvane::clean {
namespace {

using sorvane::testing::entry_exists;
using sorvane::testing::GitFixture;
using sorvane::testing::TempDir;

// Space allocated on disk, which is what `freed_bytes` is compared with, not the length of the
// files.
std::uint64_t alloc_tree(const std::string& p) { return sorvane::testing::du_bytes(p); }

// `paths` must not be empty, as its first entry becomes the item's path.
PlanItem paths_item(std::vector<std::string> paths, ActionKind action = ActionKind::Trash) {
  PlanItem item;
  item.id = "cache";
  item.category = Category::PackageCaches;
  item.kind = "npm";
  item.name = "npm";
  item.path = paths.front();
  item.action = action;
  Guard::Paths g;
  // Records each parent as it is now; this must happen before `paths` is moved away below.
  for (const auto& p : paths) g.parents.push_back(parent_path(p));
  item.paths = std::move(paths);
  item.guard.value = g;
  return item;
}

PlanItem command_item(std::vector<std::string> argv, std::optional<std::string> folder, std::uint64_t size) {
  PlanItem item;
  item.id = "tool";
  item.category = Category::PackageCaches;
  item.kind = "tool";
  item.name = "tool";
  // A command without a folder gets a path that does not exist, while its guard holds no folder to
  // check.
  item.path = folder.value_or("/nonexistent/x/y");
  item.size_bytes = size;
  item.action = ActionKind::Command;
  item.command = std::move(argv);
  item.guard.value = Guard::Command{std::move(folder)};
  return item;
}

// The callback's indices are kept apart from the results, so that tests can check that each item
// was reported, and in which order.
struct Run {
  std::vector<ItemResult> results;
  std::vector<std::size_t> called;
};

Run execute(const Executor& ex, const Plan& plan) {
  Run run;
  auto r = ex.execute(plan, [&](std::size_t i, const PlanItem&, const ItemResult&) { run.called.push_back(i); });
  EXPECT_TRUE(r.ok());
  // After an error the results stay empty, which is why tests assert the size before they index.
  if (r) run.results = std::move(*r);
  return run;
}

class ExecutorTest : public ::testing::Test {
 protected:
  TempDir t_;
  // Declared after `t_` and before `ex_`, because each is built from the ones above it.
  DirTrash trash_{t_ / "trash"};
  // The second argument is the home folder that must not be touched; the null pointer means no
  // action log.
  Executor ex_{trash_, t_ / "home", nullptr};
};

TEST_F(ExecutorTest, PathsItemDropsVanishedTargetsAndMovesTheRest) {
  const auto a = t_.mkdir("c/a");
  const auto b = t_.mkdir("c/b");
  const auto gone = t_.mkdir("c/gone");
  t_.write_sized("c/a/f", 50000);
  t_.write_sized("c/b/f", 70000);
  // Measured before the run, since both folders are moved away by it. The vanished folder adds
  // nothing.
  const std::uint64_t want = alloc_tree(a) + alloc_tree(b);
  Plan plan;
  plan.items.push_back(paths_item({a, gone, b}));
  // Removed after planning, so the plan names a folder that is gone by the time it runs.
  sorvane::testing::remove_tree(gone);

  auto run = execute(ex_, plan);
  ASSERT_EQ(run.results.size(), 1u);
  const auto& r = run.results[0];
  EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
  EXPECT_EQ(r.message, "moved to the Trash");
  EXPECT_EQ(r.freed_bytes, want);
  // `/` binds tighter than `+`, so this joins two full paths with a comma.
  EXPECT_EQ(r.destination, t_ / "trash/a" + ", " + t_ / "trash/b");
  ASSERT_EQ(r.trashed.size(), 2u);
  EXPECT_EQ(r.trashed[0].original, a);
  EXPECT_EQ(r.trashed[0].location, t_ / "trash/a");
  EXPECT_FALSE(entry_exists(a));
  EXPECT_TRUE(entry_exists(t_ / "trash/b/f"));
  // One call for the item, not one for each of its paths.
  EXPECT_EQ(run.called, std::vector<std::size_t>{0});
}

TEST_F(ExecutorTest, PathsItemRefusals) {
  t_.mkdir("home/proj");
  const auto real = t_.mkdir("c/real");
  t_.write("elsewhere/precious", "keep");
  t_.symlink(t_ / "elsewhere", "c/swapped");
  // `parents` stands for what planning recorded: an empty entry means the folder could not be
  // resolved, and a path that differs from the present parent means a link on the way has changed.
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::optional<std::string>> parents;
    std::string want;
  } cases[] = {
      // A folder replaced by a symbolic link after the scan.
      {{t_ / "c/swapped"}, {t_ / "c"}, "changed since scan: is now a symlink"},
      // The home folder and short paths are never touched, nor any sibling path of the item.
      {{real, t_ / "home"}, {t_ / "c", t_.path()}, "refusing to touch your home folder or a folder above it"},
      {{"/tmp"}, {"/"}, "refusing to touch a top-level folder"},
      {{"/home/u"}, {"/home"}, "refusing to touch a top-level folder"},
      {{real}, {std::nullopt}, "could not verify its folder when planning"},
      {{t_ / "c/none"}, {t_ / "c"}, "already gone"},
      {{real}, {t_ / "elsewhere"}, "changed since scan: its folder now resolves to " + t_ / "c" + " (a symlink changed)"},
  };
  for (const auto& c : cases) {
    PlanItem item = paths_item(c.paths);
    // Replaces the guard that `paths_item` has just derived from the present disk.
    item.guard.value = Guard::Paths{c.parents};
    Plan plan;
    plan.items.push_back(item);
    auto run = execute(ex_, plan);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.results[0].outcome, Outcome::Skipped);
    EXPECT_EQ(run.results[0].message, c.want);
    EXPECT_EQ(run.results[0].freed_bytes, 0u);
  }
  // In the home folder case this path was in order by itself, so its survival shows that one
  // refused path holds back the whole item.
  EXPECT_TRUE(entry_exists(real));
  EXPECT_TRUE(entry_exists(t_ / "elsewhere/precious"));
  EXPECT_TRUE(entry_exists(t_ / "home"));
}

TEST_F(ExecutorTest, PermanentDeleteOfCheckedTargets) {
  const auto a = t_.mkdir("c/a/deep/er");
  t_.write("c/a/deep/file", "x");
  t_.write("c/loose", "y");
  Plan plan;
  // Set together with the item's Delete action; the two go hand in hand in these plans.
  plan.permanent = true;
  plan.items.push_back(paths_item({t_ / "c/a", t_ / "c/loose"}, ActionKind::Delete));
  auto run = execute(ex_, plan);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].outcome, Outcome::Done) << run.results[0].message;
  EXPECT_EQ(run.results[0].message, "deleted permanently");
  EXPECT_EQ(run.results[0].destination, "deleted permanently");
  // Nothing can be restored from a permanent delete, so no original and location pairs are
  // reported.
  EXPECT_TRUE(run.results[0].trashed.empty());
  EXPECT_FALSE(entry_exists(t_ / "c/a"));
  EXPECT_FALSE(entry_exists(t_ / "c/loose"));
  // The trash folder was not even created.
  EXPECT_FALSE(entry_exists(t_ / "trash"));
}

TEST_F(ExecutorTest, MountInsideATargetIsRefused) {
  const auto c = t_.mkdir("c/cache");
  const auto mnt = t_.mkdir("c/cache/mnt");
  // Mounting needs privileges, so the test is skipped without them.
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  t_.write("c/cache/mnt/other-fs", "x");
  Plan plan;
  plan.permanent = true;
  plan.items.push_back(paths_item({c}, ActionKind::Delete));
  auto run = execute(ex_, plan);
  // Looked up before the unmount, because the file lives on the mounted filesystem and disappears
  // with it.
  const bool still = entry_exists(t_ / "c/cache/mnt/other-fs");
  ::umount2(mnt.c_str(), MNT_DETACH);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].message, "changed since scan: a filesystem is mounted inside (" + mnt + ")");
  EXPECT_TRUE(still);
}

TEST_F(ExecutorTest, CleanupCommands) {
  const auto bin = t_.mkdir("bin");
  // Would run for 60 seconds, so the test can stay under its 20 second bound only if the command
  // is killed.
  t_.script("bin/hang", "sleep 60\n");
  // Writes to both streams: the failure message must quote the error stream, not "working".
  t_.script("bin/boom", "echo working\necho 'boom: cache locked' >&2\nexit 2\n");
  t_.script("bin/clean", "rm -rf \"$1\"/part\necho 'removed 1 entry'\n");
  const auto cache = t_.mkdir("cache");
  t_.write_sized("cache/part", 200000);
  t_.write_sized("cache/keep", 100000);
  // What remains in the cache after `clean` has removed `part`.
  const std::uint64_t keep = alloc_tree(cache) - alloc_tree(t_ / "cache/part");
  // The relative and the empty entry are there to be coped with; the scripts are found through
  // `bin`.
  ex_.path_var = bin + ":relative:";
  ex_.command_timeout = std::chrono::seconds(1);

  Plan plan;
  plan.items.push_back(command_item({"hang"}, std::nullopt, 10));
  plan.items.push_back(command_item({"boom"}, std::nullopt, 10));
  // Planned with 1000000 bytes, deliberately not the real size, so that the sum below shows where
  // the number comes from.
  plan.items.push_back(command_item({"clean", cache}, cache, 1000000));
  plan.items.push_back(command_item({"uninstalled"}, std::nullopt, 10));
  // `clean` itself is on the path, so it is the missing folder that stops this item.
  plan.items.push_back(command_item({"clean"}, t_ / "vanished", 10));
  const auto start = std::chrono::steady_clock::now();
  auto run = execute(ex_, plan);
  // The hanging command is killed at its limit (generous grace).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_EQ(run.results.size(), 5u);
  EXPECT_EQ(run.results[0].outcome, Outcome::Failed);
  EXPECT_EQ(run.results[0].message, "timed out after 1s");
  EXPECT_EQ(run.results[0].destination, "command");
  EXPECT_EQ(run.results[1].message, "exit 2: boom: cache locked");
  EXPECT_EQ(run.results[2].outcome, Outcome::Done);
  EXPECT_EQ(run.results[2].message, "removed 1 entry");
  // The planned size minus what is left, not a measured difference: if 110000 bytes were left,
  // 890000 would be reported as freed.
  EXPECT_EQ(run.results[2].freed_bytes, 1000000 - keep);
  EXPECT_EQ(run.results[3].outcome, Outcome::Skipped);
  EXPECT_EQ(run.results[3].message, "`uninstalled` is no longer on PATH");
  EXPECT_EQ(run.results[4].message, "already gone");
}

// A download shim is refused before it starts, so the item was not attempted:
// skipped, not failed (a failure would make every run on such a machine exit 1).
TEST_F(ExecutorTest, DownloadShimIsSkippedNotFailed) {
  const auto bin = t_.mkdir("bin");
  // The script creates this file as its first step, so its absence at the end shows that the
  // script was not started.
  const std::string marker = t_ / "ran";
  t_.script("bin/pnpm", "touch '" + marker + "'\nexec corepack pnpm \"$@\"\n");
  ex_.path_var = bin;
  Plan plan;
  plan.items.push_back(command_item({"pnpm", "store", "prune"}, std::nullopt, 10));
  auto run = execute(ex_, plan);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].outcome, Outcome::Skipped);
  EXPECT_EQ(run.results[0].message,
            "could not run `pnpm`: it is a package-manager download shim, which is never run");
  // `access` returns 0 for an existing file, so any other value means the marker is missing.
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

TEST_F(ExecutorTest, ActionLogThatCannotBeWrittenStopsEveryItem) {
  // On Linux this device can be opened, but each write fails with "no space left", so the log
  // breaks at its first line and not at opening.
  auto log = ActionLog::open("/dev/full");
  if (!log) GTEST_SKIP() << "no /dev/full";
  Executor ex(trash_, t_ / "home", &*log);
  const auto a = t_.mkdir("c/a");
  Plan plan;
  plan.items.push_back(paths_item({a}));
  // The same item again, to show that the second is refused like the first once the log has
  // failed.
  plan.items.push_back(paths_item({a}));
  auto run = execute(ex, plan);
  ASSERT_EQ(run.results.size(), 2u);
  for (const auto& r : run.results) {
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.message, "not attempted: the action log could not be written (No space left on device (os error 28))");
  }
  // Items that were not attempted are still reported to the callback.
  EXPECT_EQ(run.called, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(entry_exists(a)) << "nothing is acted on without its attempt line";
}

TEST_F(ExecutorTest, StopFlagSkipsItemsNotBegun) {
  std::atomic<bool> stop{false};
  // The executor holds a pointer to the flag, so the callback can raise it in the middle of the
  // run.
  ex_.interrupt = &stop;
  Plan plan;
  for (int i = 0; i < 5; ++i) plan.items.push_back(paths_item({t_.mkdir("c/d" + std::to_string(i))}));
  std::vector<std::string> messages;
  auto r = ex_.execute(plan, [&](std::size_t i, const PlanItem&, const ItemResult& res) {
    messages.push_back(res.message);
    // Raised while item 1 is being reported: items 0 and 1 are done by then, and 2 to 4 must be
    // skipped.
    if (i == 1) stop = true;
  });
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 5u);
  EXPECT_EQ((*r)[1].outcome, Outcome::Done);
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ((*r)[i].outcome, Outcome::Skipped);
    EXPECT_EQ((*r)[i].message, "not attempted: interrupted");
  }
  // The three skipped items reach the callback too.
  EXPECT_EQ(messages.size(), 5u);
  EXPECT_TRUE(entry_exists(t_ / "c/d4"));
}

// Project artifacts: each re-check of the guard on a real repository.
class ProjectArtifactTest : public ExecutorTest {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
    fx_ = std::make_unique<GitFixture>(t_);
    fx_->isolate_process_env();
    repo_ = fx_->repo_with_commit("home/proj");
    // The pattern is in place before the package file is written, so git sees `node_modules` as
    // ignored and tracks nothing in it. This is the state in which cleaning is allowed.
    fx_->gitignore(repo_, {"node_modules/"});
    fx_->commit(repo_, "README", "x");
    t_.write_sized("home/proj/node_modules/pkg/index.js", 30000);
    // Stands in for the real classification only; the git checks on the folder still run. It reads
    // `status_` at each call, so a test can change the answer between two runs, and its reason
    // "idle" turns up in the messages.
    ex_.project_status = [this](const git::Git&, const std::string&, std::int64_t, std::uint32_t, std::uint64_t)
        -> Result<std::pair<Status, std::string>, std::string> { return std::make_pair(status_, std::string("idle")); };
  }
  Plan plan(bool permanent = false) const {
    PlanItem item;
    item.id = "artifact";
    item.category = Category::Artifacts;
    item.kind = "node_modules";
    item.path = repo_ + "/node_modules";
    // The project and the guard name the same repository, which the re-checks compare with the
    // disk.
    item.project = repo_;
    item.action = permanent ? ActionKind::Delete : ActionKind::Trash;
    item.paths = {item.path};
    item.guard.value = Guard::ProjectArtifact{repo_};
    Plan p;
    p.permanent = permanent;
    p.items.push_back(item);
    return p;
  }
  // Returns a default result when nothing came back, so the caller's expectations fail instead of
  // an empty vector being indexed.
  ItemResult one(bool permanent = false) {
    auto run = execute(ex_, plan(permanent));
    return run.results.empty() ? ItemResult{} : run.results[0];
  }
  std::unique_ptr<GitFixture> fx_;
  std::string repo_;
  Status status_ = Status::Removable;
};

TEST_F(ProjectArtifactTest, IdleProjectIsCleaned) {
  const auto r = one();
  EXPECT_EQ(r.outcome, Outcome::Done) << r.message;
  EXPECT_FALSE(entry_exists(repo_ + "/node_modules"));
  // The folder arrives in the trash under its own name with its contents intact.
  EXPECT_TRUE(entry_exists(t_ / "trash/node_modules/pkg/index.js"));
}

TEST_F(ProjectArtifactTest, ProjectThatBecameActiveIsKept) {
  status_ = Status::Active;
  EXPECT_EQ(one().message, "changed since scan: the project was used recently");
  // The first refusal left the folder in place, so the same plan can be run again with another
  // status.
  status_ = Status::Review;
  EXPECT_EQ(one().message, "changed since scan: now REVIEW (idle)");
  EXPECT_TRUE(entry_exists(repo_ + "/node_modules/pkg/index.js"));
}

TEST_F(ProjectArtifactTest, PathsKnownOnlyAsLossyTextAreNotActedOn) {
  Plan p = plan();
  // Apart from this flag the plan is the one that `IdleProjectIsCleaned` carries out, so the flag
  // alone must cause the skip.
  p.items[0].guard.text_only_paths = true;
  const auto run = execute(ex_, p);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].outcome, Outcome::Skipped);
  EXPECT_EQ(run.results[0].message, kTextOnlyPaths);
  EXPECT_TRUE(entry_exists(repo_ + "/node_modules/pkg/index.js"));
}

TEST_F(ProjectArtifactTest, NewlyTrackedFileInsideIsKept) {
  // `-f` is needed because the path is ignored. Staging is enough to make the file tracked; no
  // commit is made.
  fx_->git(repo_, {"add", "-f", "node_modules/pkg/index.js"});
  const auto r = one();
  EXPECT_EQ(r.outcome, Outcome::Skipped);
  // Either check may be the one that notices the tracked file, so both messages are accepted.
  EXPECT_TRUE(r.message == "changed since scan: it contains files tracked by git" ||
              r.message == "changed since scan: git no longer ignores it")
      << r.message;
  EXPECT_TRUE(entry_exists(repo_ + "/node_modules/pkg/index.js"));
}

TEST_F(ProjectArtifactTest, NestedCheckoutOrRepositoryIsKept) {
  // An empty `.git` folder is enough to count as a checkout. The message gives its path relative
  // to the artifact folder.
  t_.mkdir("home/proj/node_modules/pkg/.git");
  EXPECT_EQ(one().message, "changed since scan: it contains a git checkout (pkg/.git inside)");
}

// Swaps made in the window between an item's re-checks and its action, in
// both modes: the item is skipped, nothing outside what was checked is
// touched, and what was checked stays too.
struct Swap {
  // Labels the case in failure messages.
  const char* name;
  // Changes the disk; returns the canary that must survive.
  std::function<std::string(const TempDir&)> make;
  std::string want;  // the skip message, with @ for the temporary folder
};

// Fills in the temporary folder, which differs in each round. Only the first `@` is replaced, and
// text without one comes back unchanged.
std::string with_root(std::string text, const std::string& root) {
  if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, root);
  return text;
}

// A function of its own, returning void, because ASSERT macros can only be used in such functions.
// A failure ends this helper, not the test that called it.
void rename_or_fail(const std::string& from, const std::string& to) {
  ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from;
}

TEST_F(ProjectArtifactTest, SwapsAfterTheRecheckAreRefusedInBothModes) {
  const Swap swaps[] = {
      // ~/code/p1 becomes a link to ~/Documents, which holds a node_modules of its own.
      {"project swapped for a link",
       [](const TempDir& t) {
         // After the swap the planned path leads through the link to this canary, so acting on the
         // path text alone would take the wrong folder.
         t.write("docs/node_modules/canary", "keep");
         rename_or_fail(t / "home/proj", t / "home/proj.moved");
         t.symlink(t / "docs", "home/proj");
         return t / "docs/node_modules/canary";
       },
       "changed since scan: its folder @/home/proj was replaced while it was re-checked"},
      // The artifact folder itself becomes another, real folder.
      {"target swapped for another folder",
       [](const TempDir& t) {
         // The path stays the same and is again a real folder, so only the folder's identity can
         // reveal the exchange.
         rename_or_fail(t / "home/proj/node_modules", t / "home/proj/node_modules.moved");
         t.write("home/proj/node_modules/canary", "keep");
         return t / "home/proj/node_modules/canary";
       },
       "changed since scan: it was replaced while it was re-checked"},
  };
  // Two modes and two swaps give four rounds, each on a fresh temporary folder, since a swap
  // leaves the tree changed.
  for (const bool permanent : {false, true}) {
    for (const auto& swap : swaps) {
      TempDir t;
      GitFixture fx(t);
      // Overwrites the fixture's repository so that the inherited `plan` builds its item for this
      // round's folder.
      repo_ = fx.repo_with_commit("home/proj");
      fx.gitignore(repo_, {"node_modules/"});
      fx.commit(repo_, "README", "x");
      t.write_sized("home/proj/node_modules/pkg/index.js", 30000);
      DirTrash trash(t / "trash");
      Executor ex(trash, t / "home", nullptr);
      // The copied function still reads `status_` of the fixture, which is Removable here, so the
      // project check passes.
      ex.project_status = ex_.project_status;
      std::string canary;
      // Runs once the re-checks have passed and before the action, which is the window under test.
      ex.after_recheck = [&](const PlanItem&) { canary = swap.make(t); };
      auto run = execute(ex, plan(permanent));
      ASSERT_EQ(run.results.size(), 1u);
      const auto& r = run.results[0];
      const std::string label = std::string(swap.name) + (permanent ? ", permanent" : ", Trash");
      EXPECT_EQ(r.outcome, Outcome::Skipped) << label;
      EXPECT_EQ(r.message, with_root(swap.want, t.path())) << label;
      EXPECT_EQ(sorvane::testing::read_file(canary), "keep") << label;
      // Depending on the swap, either the whole project or just `node_modules` was moved aside;
      // this finds the checked folder in both layouts.
      const std::string moved = entry_exists(t / "home/proj.moved") ? t / "home/proj.moved/node_modules/pkg/index.js"
                                                              : t / "home/proj/node_modules.moved/pkg/index.js";
      EXPECT_TRUE(entry_exists(moved)) << label << ": what was checked is kept as well";
      // Refused before anything was moved, so no trash folder exists in either mode.
      EXPECT_FALSE(entry_exists(t / "trash")) << label;
    }
  }
}

// A git that swaps the artifact folder for another one while it answers
// the re-check: nothing is acted on.
TEST_F(ProjectArtifactTest, FolderSwappedWhileGitRunsIsRefused) {
  const std::string real_git = sorvane::testing::find_program("git");
  ASSERT_FALSE(real_git.empty());
  const std::string nm = repo_ + "/node_modules";
  // Looked up as full paths because `PATH` will hold only the test's `bin` folder while the script
  // runs.
  const std::string mv = sorvane::testing::find_program("mv");
  const std::string mkdir = sorvane::testing::find_program("mkdir");
  ASSERT_FALSE(mv.empty() || mkdir.empty());
  // On `check-ignore` the script moves the folder aside, puts a new one with a canary in its place
  // and then lets the real git answer. The test for `.moved` limits this to one swap per round,
  // however often git is called.
  t_.script("bin/git", "case \"$*\" in *check-ignore*)\n"
                       "  if [ ! -e '" + nm + ".moved' ]; then '" + mv + "' '" + nm + "' '" + nm + ".moved'; '" +
                       mkdir + "' '" + nm + "'; echo keep > '" + nm + "/canary'; fi;;\n"
                       "esac\nexec '" + real_git + "' \"$@\"\n");
  const char* old = std::getenv("PATH");
  // Copied at once, because the pointer from `getenv` may no longer hold after `setenv`.
  const std::string saved = old ? old : "";
  ::setenv("PATH", (t_ / "bin").c_str(), 1);
  for (const bool permanent : {false, true}) {
    // Puts the original folder back and removes `.moved` by doing so; otherwise the script would
    // not swap in the second round.
    if (permanent) {
      sorvane::testing::remove_tree(nm);
      rename_or_fail(nm + ".moved", nm);
    }
    const auto r = one(permanent);
    EXPECT_EQ(r.outcome, Outcome::Skipped);
    EXPECT_EQ(r.message, "changed since scan: it was replaced while it was re-checked");
    // `echo` adds the line break that the canaries written by `write` do not have.
    EXPECT_EQ(sorvane::testing::read_file(nm + "/canary"), "keep\n");
    EXPECT_TRUE(entry_exists(nm + ".moved/pkg/index.js"));
  }
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(entry_exists(t_ / "trash"));
}

// A cache folder whose parent (~/.cargo) becomes a link to another folder
// holding an entry of the same name.
TEST_F(ExecutorTest, CacheParentSwappedAfterTheRecheckIsRefusedInBothModes) {
  for (const bool permanent : {false, true}) {
    TempDir t;
    // The plan records `home/.cargo` as the parent, and it is this parent that gets exchanged, not
    // the registry itself.
    const auto registry = t.mkdir("home/.cargo/registry");
    t.write_sized("home/.cargo/registry/crate", 20000);
    DirTrash trash(t / "trash");
    Executor ex(trash, t / "home", nullptr);
    ex.after_recheck = [&](const PlanItem&) {
      // The entry has the same name as the planned one, so the old path still resolves after the
      // swap, but to this folder.
      t.write("docs/registry/canary", "keep");
      rename_or_fail(t / "home/.cargo", t / "home/.cargo.moved");
      t.symlink(t / "docs", "home/.cargo");
    };
    Plan plan;
    plan.permanent = permanent;
    // Plan flag and action are switched together, so that both the move and the delete meet the
    // swap.
    plan.items.push_back(paths_item({registry}, permanent ? ActionKind::Delete : ActionKind::Trash));
    auto run = execute(ex, plan);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.results[0].outcome, Outcome::Skipped);
    // The message names the replaced parent, not the target below it.
    EXPECT_EQ(run.results[0].message,
              "changed since scan: its folder " + t / "home/.cargo" + " was replaced while it was re-checked");
    EXPECT_EQ(sorvane::testing::read_file(t / "docs/registry/canary"), "keep");
    // The folder that was checked survives under its new name as well.
    EXPECT_TRUE(entry_exists(t / "home/.cargo.moved/registry/crate"));
    EXPECT_FALSE(entry_exists(t / "trash"));
  }
}

}  // namespace
}  // namespace sorvane::clean
