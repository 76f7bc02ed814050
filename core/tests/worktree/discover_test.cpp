#include "sorvane/worktree/discover.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "fixture.h"
#include "fixture_git.h"

namespace sorvane::worktree {
namespace {

using testing::GitFixture;
using testing::TempDir;

TEST(ScanOptions, Defaults) {
  const auto o = ScanOptions::make({"/x"});
  EXPECT_EQ(o.roots, std::vector<std::string>{"/x"});
  EXPECT_EQ(o.git_timeout, std::chrono::seconds(120));
  EXPECT_FALSE(o.git_threads);
  EXPECT_EQ(o.max_depth, 8u);
  EXPECT_EQ(o.dormant_after_days, 30u);
  EXPECT_FALSE(o.use_gh);
  EXPECT_GT(o.now.time_since_epoch().count(), 0);
}

TEST(ScanOptions, TestSeamShortensTheGitLimitOnlyWithASoundValue) {
  using std::chrono::milliseconds;
  struct Case {
    const char* value;
    std::optional<milliseconds> limit;
  } cases[] = {
      {nullptr, std::nullopt}, {"", std::nullopt},     {"0", std::nullopt},     {"-5", std::nullopt},
      {"1.5", std::nullopt},   {"99999999999", std::nullopt}, {"1500", milliseconds(1500)},
  };
  for (const auto& c : cases) EXPECT_EQ(test_git_timeout(c.value), c.limit) << (c.value ? c.value : "unset");
}

TEST(ResolveRoots, NestedDuplicateAndMissing) {
  TempDir t;
  const std::string code = t.mkdir("code");
  const std::string app = t.mkdir("code/app");
  const std::string file = t.write("file");
  t.symlink(code, "link");
  const auto r = resolve_roots({code, app, t / "link", t / "nope", file, code + "/./"});
  EXPECT_EQ(r.resolved, (std::vector<std::string>{code, app}));
  EXPECT_EQ(r.top, std::vector<std::string>{code});
  EXPECT_EQ(r.missing, (std::vector<std::string>{t / "nope", file}));
}

TEST(Absolutize, LexicalNormalisation) {
  struct Case {
    const char *base, *path, *out;
  };
  const Case cases[] = {
      {"/a/b", "../../../x", "/../x"},
      {"/a", "./c/./d/..", "/a/c"},
      {"/a", "/abs//p/", "/abs/p"},
      {"/r/.git/worktrees/w", "../..", "/r/.git"},
      {"rel", "../../x", "../x"},
      {"/a", "", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(discover::absolutize(c.base, c.path), c.out) << c.base << " + " << c.path;
}

TEST(GitdirPointer, FirstLineOnly) {
  TempDir t;
  struct Case {
    const char* contents;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"gitdir: /r/.git/worktrees/feat\n", "/r/.git/worktrees/feat"},
      {"gitdir:/r/.git/worktrees/feat", "/r/.git/worktrees/feat"},
      {"gitdir: /r\xff/.git/worktrees/f\xfe\n", "/r\xff/.git/worktrees/f\xfe"},  // bytes, not text
      {"  gitdir: ../repo/.git/worktrees/feat \r\n", t / "repo/.git/worktrees/feat"},
      {"gitdir:\n", t / "wt"},
      {"GitDir: /r/.git/worktrees/feat\n", std::nullopt},
      {"\ngitdir: /r/.git/worktrees/feat\n", std::nullopt},
      {"\xC9", std::nullopt},
      {"gitdir: /srv/caf\xE9\n", "/srv/caf\xE9"},
      {"gitdir: /srv/x\xE2\x80", "/srv/x\xE2\x80"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string f = t.write("wt/.git", c.contents);
    EXPECT_EQ(discover::read_gitdir_pointer(f), c.out) << c.contents;
  }
  EXPECT_EQ(discover::read_gitdir_pointer(t / "missing/.git"), std::nullopt);
  EXPECT_EQ(discover::read_gitdir_pointer(t.mkdir("dir")), std::nullopt);
}

TEST(SamePath, ComponentsThenCanonical) {
  TempDir t;
  const std::string dir = t.mkdir("a/b");
  t.symlink(dir, "link");
  EXPECT_TRUE(discover::same_path(dir + "/", dir));
  EXPECT_TRUE(discover::same_path("/x/./y//", "/x/y"));
  EXPECT_TRUE(discover::same_path(t / "link", dir));
  EXPECT_FALSE(discover::same_path(t / "gone", dir));
  EXPECT_FALSE(discover::same_path("/no/such/a", "/no/such/b"));
}

TEST(LinkedGitdirShape, WorktreesParentOnly) {
  EXPECT_TRUE(discover::is_linked_worktree_gitdir("/r/.git/worktrees/w"));
  EXPECT_TRUE(discover::is_linked_worktree_gitdir("/r/.git/worktrees/w/"));
  EXPECT_FALSE(discover::is_linked_worktree_gitdir("/r/.git/modules/x"));
  EXPECT_FALSE(discover::is_linked_worktree_gitdir("/worktrees"));
}

std::vector<std::string> paths_of(const std::vector<Candidate>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.path);
  return out;
}

TEST(Discover, WorktreesFromBothEndsStaleRecordsAndOrphans) {
  TempDir t;
  GitFixture g(t);
  const std::string root = t.mkdir("root");
  const std::string repo = g.repo_with_commit("root/repo");
  // Inside the root, found by its .git file and by the record: listed once.
  const std::string inside = g.add_worktree(repo, "root/wt-inside", "inside");
  // Outside the root: found only through the repository's records.
  const std::string outside = g.add_worktree(repo, "elsewhere/wt-out", "out");
  // Record left behind by a deleted folder: stale, unless locked.
  const std::string gone = g.add_worktree(repo, "root/gone", "gone");
  g.delete_worktree_folder(gone);
  const std::string gone_locked = g.add_worktree(repo, "root/gone-locked", "gone-locked");
  g.lock_worktree(repo, gone_locked);
  g.delete_worktree_folder(gone_locked);
  // A worktree of a repository outside the root whose gitdir was deleted: an
  // orphan candidate, found through its .git file alone.
  const std::string other = g.repo_with_commit("other");
  const std::string orphan = g.add_worktree(other, "root/orphan", "orphan");
  const std::string orphan_gitdir = g.gitdir_of(orphan);
  g.delete_gitdir(orphan);
  // A submodule-shaped .git file is a checkout but no candidate.
  t.write("root/sub/.git", "gitdir: ../repo/.git/modules/sub\n");
  t.mkdir("root/repo/node_modules/x");
  t.mkdir("root/.venv");

  const auto d = discover::discover({root}, 8, NoProgress::instance());

  EXPECT_EQ(paths_of(d.candidates), (std::vector<std::string>{outside, orphan, inside}));
  for (const auto& c : d.candidates) {
    const std::string want = c.path == orphan   ? orphan_gitdir
                             : c.path == inside ? repo + "/.git/worktrees/wt-inside"
                                                : repo + "/.git/worktrees/wt-out";
    EXPECT_EQ(c.gitdir, want);
  }
  ASSERT_EQ(d.stale.size(), 1u);
  EXPECT_EQ(d.stale[0].repo, repo);
  EXPECT_EQ(d.stale[0].name, "gone");
  EXPECT_EQ(d.stale[0].missing_path, gone);
  EXPECT_EQ(d.stale[0].cleanup.command, (std::vector<std::string>{"git", "-C", repo, "worktree", "prune"}));
  EXPECT_EQ(d.stale[0].cleanup.action, CleanupAction::Command);

  EXPECT_EQ(std::vector<std::string>(d.repos.begin(), d.repos.end()), std::vector<std::string>{repo});
  EXPECT_EQ(std::vector<std::string>(d.checkouts.begin(), d.checkouts.end()),
            (std::vector<std::string>{orphan, repo, t / "root/sub", inside}));
  EXPECT_EQ(d.artifact_dirs, (std::vector<std::string>{t / "root/.venv", repo + "/node_modules"}));
}

TEST(Discover, RecordPointingAtAnotherWorktreeYieldsNothing) {
  TempDir t;
  GitFixture g(t);
  const std::string repo = g.repo_with_commit("repo");
  const std::string a = g.add_worktree(repo, "elsewhere/a", "a");
  const std::string b = g.add_worktree(repo, "elsewhere/b", "b");
  // Record a now names folder b, whose .git points back at record b only.
  t.write("repo/.git/worktrees/a/gitdir", b + "/.git\n");
  const auto d = discover::discover({repo}, 8, NoProgress::instance());
  EXPECT_EQ(paths_of(d.candidates), std::vector<std::string>{b});
  EXPECT_TRUE(d.stale.empty());
  (void)a;
}

TEST(Discover, SkipPathsHideWorktreesFromBothEnds) {
  TempDir t;
  GitFixture g(t);
  const std::string root = t.mkdir("root");
  const std::string skipped = t.mkdir("root/skipped");
  const std::string repo = g.repo_with_commit("root/repo");
  g.add_worktree(repo, "root/skipped/wt", "a");  // found only through the record
  const std::string hidden_repo = g.repo_with_commit("root/skipped/repo");
  g.add_worktree(hidden_repo, "root/b", "b");  // its gitdir lies in the skip path
  const std::string kept = g.add_worktree(repo, "root/kept", "kept");
  const auto d = discover::discover({root}, 8, NoProgress::instance(), {skipped});
  EXPECT_EQ(paths_of(d.candidates), std::vector<std::string>{kept});
}

// A .git file or a record that holds bytes of no text ends nothing but
// itself: the other worktrees are still found.
TEST(Discover, UnreadableBytesInGitFilesAreSkippedNotFatal) {
  TempDir t;
  GitFixture g(t);
  const std::string root = t.mkdir("root");
  const std::string repo = g.repo_with_commit("root/repo");
  const std::string kept = g.add_worktree(repo, "root/kept", "kept");
  t.write("root/odd/.git", "\xC9");
  t.write("root/repo/.git/worktrees/odd/gitdir", "\xC9");
  const auto d = discover::discover({root}, 8, NoProgress::instance());
  EXPECT_EQ(paths_of(d.candidates), std::vector<std::string>{kept});
}

TEST(Discover, DepthLimitFrontier) {
  TempDir t;
  t.mkdir("r/a/b/c/d");
  t.mkdir("r/a/b/e");
  t.mkdir("r/a/b/node_modules");
  t.mkdir("r/a/b/.git");
  const auto d = discover::discover({t / "r"}, 2, NoProgress::instance());
  auto frontier = d.frontier;
  std::sort(frontier.begin(), frontier.end());
  EXPECT_EQ(frontier, (std::vector<std::string>{t / "r/a/b/c", t / "r/a/b/e"}));
  EXPECT_EQ(d.stats.folders, 3u);  // r, r/a, r/a/b
  EXPECT_EQ(d.artifact_dirs, std::vector<std::string>{t / "r/a/b/node_modules"});
}

}  // namespace
}  // namespace sorvane::worktree
