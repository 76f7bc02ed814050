/*
 * Runs projects::scan over repositories, worktrees and artifact folders that really exist on disk,
 * and checks which projects come back, in what order and at what cost in Git calls. Each test lays
 * out a tree through the fixture, builds its options with the shared helper and then reads either
 * the error or the value of the result. Where the order of phases or the units of work matter, a
 * recording progress sink is passed in and read after the scan returns; the other tests pass one
 * that does nothing.
 */
#include "sorvane/projects/scan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <mutex>

#include "process_watch.h"
#include "project_fixture.h"
#include "sorvane/walk.h"

namespace sorvane::projects {
namespace {

using testing::kDay;

// Records phase starts and ends and, per phase, the units advanced in it.
class PhaseLog final : public Progress {
 public:
  // The lock lets the callbacks come from several threads at once. Setting current here is what
  // lets advance() tell which phase its units belong to.
  void start(Phase p, std::optional<std::uint64_t>) const override {
    std::lock_guard lock(mu);
    events.push_back("start " + std::string(phase_text(p)));
    current = p;
  }
  // Units that arrive before the first start() are dropped, as current is still empty. finish()
  // does not clear current, so units reported just after the artifacts phase ends would still
  // count.
  void advance(std::uint64_t n) const override {
    std::lock_guard lock(mu);
    if (current == Phase::Artifacts) artifact_units += n;
  }
  void finish(Phase p) const override {
    std::lock_guard lock(mu);
    events.push_back("finish " + std::string(phase_text(p)));
  }
  void detector_finished(std::string_view, Category, std::uint64_t, const std::optional<std::string>&) const override {}
  void detector_findings(std::string_view, Category, const std::vector<Finding>&) const override {}

  // All state is mutable because the Progress callbacks are const.
  mutable std::mutex mu;
  mutable std::vector<std::string> events;
  mutable std::optional<Phase> current;
  mutable std::uint64_t artifact_units = 0;
};

class ProjectScanTest : public testing::ProjectFixture {
 protected:
  // Sets the scan's clock to the fixture's now_tp_, so that ages are judged against the same
  // moment on each run and not against the wall clock.
  worktree::ScanOptions options(std::vector<std::string> roots) const {
    auto o = worktree::ScanOptions::make(std::move(roots));
    o.now = now_tp_;
    o.git_threads = 2;
    return o;
  }
  // Keeps the order of the scan's result, so comparing with a list checks the sorting as well as
  // the members.
  std::vector<std::string> paths(const ProjectScan& s) const {
    std::vector<std::string> out;
    for (const auto& p : s.projects) out.push_back(p.path);
    return out;
  }
};

TEST_F(ProjectScanTest, NoValidRootsBeforeAnythingElse) {
  // One root does not exist and the other is a regular file, so neither can be walked. The scan
  // must fail with an error, not return an empty result.
  const std::string file = t_.write("a-file");
  const auto got = projects::scan(options({t_ / "missing", file}), NoProgress::instance());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code(), "no_valid_roots");
}

TEST_F(ProjectScanTest, NoGitOnThePath) {
  const std::string empty = t_.mkdir("empty-bin");
  // Put back for the tests that run after this one in the same process.
  testing::ScopedEnv path("PATH", empty);
  PhaseLog log;
  const auto got = projects::scan(options({t_.path()}), log);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code(), "git_unavailable");
  EXPECT_TRUE(log.events.empty());  // nothing walked
}

TEST_F(ProjectScanTest, RepositoriesWorktreesAndWhereArtifactsBelong) {
  // An ignore pattern without an inner slash matches at any depth, so "dist/" also covers
  // packages/ui/dist below.
  const auto idle = idle_repo("code/idle", 100, {"node_modules/", "dist/"});
  t_.write_sized("code/idle/node_modules/pkg/a.js", 12000);
  t_.write_sized("code/idle/packages/ui/dist/out.js", 3000);
  // A submodule-like checkout inside it: its artifact folder is nobody's.
  t_.write("code/idle/vendor/sub/.git", "gitdir: ../../.git/modules/sub\n");
  t_.mkdir("code/idle/vendor/sub/node_modules");
  // Outside every repository.
  t_.mkdir("code/loose/node_modules");

  // A busy main repository (no artifact folder of its own) with an active
  // worktree holding an ignored node_modules.
  const auto busy = idle_repo("code/busy", 100, {"node_modules/"});
  g_->commit(busy, "x.txt", "x", days_ago(1));
  g_->stamp_gitdir(busy + "/.git", days_ago(1));
  const auto wt = g_->add_worktree(busy, "code/busy-wt", "feature");
  t_.write_sized("code/busy-wt/node_modules/m.js", 4096);
  // A repository inside the worktree's folder is the worktree's business.
  const auto inner = idle_repo("code/busy-wt/inner", 100, {"dist/"});
  t_.mkdir("code/busy-wt/inner/dist");

  PhaseLog log;
  const auto got = projects::scan(options({t_ / "code"}), log);
  ASSERT_TRUE(got.ok()) << got.error().message();
  const ProjectScan& s = got.value();

  // busy is left out because it has no artifact folder, and inner because it lies inside the
  // worktree's folder.
  EXPECT_EQ(paths(s), (std::vector<std::string>{wt, idle}));
  const Project& w = s.projects[0];
  EXPECT_EQ(w.kind, ProjectKind::Worktree);
  EXPECT_EQ(w.status, Status::Active);
  EXPECT_EQ(w.reason, "");
  // Searches for the one folder instead of comparing the whole list, which leaves open whether
  // inner/dist is listed here too.
  EXPECT_TRUE(std::any_of(w.artifacts.begin(), w.artifacts.end(),
                          [&](const ProjectArtifact& a) { return a.path == wt + "/node_modules" && a.bytes > 0; }));

  const Project& p = s.projects[1];
  EXPECT_EQ(p.status, Status::Removable);
  // Exactly two: the node_modules below vendor/sub must not be credited to idle, although it lies
  // inside it.
  ASSERT_EQ(p.artifacts.size(), 2u);
  EXPECT_EQ(p.artifacts[0].path, idle + "/node_modules");
  EXPECT_EQ(p.artifacts[0].bytes, testing::du_bytes(idle + "/node_modules"));
  EXPECT_EQ(p.artifacts[1].path, idle + "/packages/ui/dist");

  EXPECT_EQ(s.repo_count, 3u);  // idle, busy, inner
  // Candidates are counted before ownership is settled: two in idle, one each in vendor/sub,
  // loose, busy-wt and inner make six.
  EXPECT_EQ(s.artifact_candidates, 6u);
  EXPECT_GE(s.git_calls, s.worktree_scan.git_calls);
  ASSERT_FALSE(s.timings.empty());
  EXPECT_EQ(s.timings.front().phase, Phase::Walk);
  EXPECT_EQ(s.timings.back().phase, Phase::Artifacts);
  // Guards the index reads below. Phases between the walk and the artifacts are left open, so
  // adding one does not break this test.
  ASSERT_GE(log.events.size(), 4u);
  EXPECT_EQ(log.events.front(), "start walk");
  EXPECT_EQ(log.events[1], "finish walk");
  EXPECT_EQ(log.events[log.events.size() - 2], "start artifacts");
  EXPECT_EQ(log.events.back(), "finish artifacts");
  // One unit per measured repository folder (inner's too, whose project is
  // then dropped), all shown in the artifacts phase.
  EXPECT_EQ(log.artifact_units, 3u);
  (void)inner;
}

TEST_F(ProjectScanTest, RootInsideARepositoryFindsTheRepository) {
  const auto repo = idle_repo("repo", 100, {"build/"});
  // The folder obj inside build gives no entry of its own; the outermost ignored folder is the one
  // reported.
  t_.mkdir("repo/src/app/build/obj");
  const auto got = projects::scan(options({t_ / "repo/src"}), NoProgress::instance());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(paths(got.value()), (std::vector<std::string>{repo}));
  EXPECT_EQ(got.value().projects[0].artifacts.at(0).path, repo + "/src/app/build");
}

TEST_F(ProjectScanTest, DeepArtifactsAreFoundBelowTheDepthLimit) {
  const auto repo = idle_repo("repo", 100, {"target/"});
  const std::string deep = "repo/a/b/c/d/e/f/g/h/i/j/k/target";  // depth 12 below the root
  t_.mkdir(deep + "/debug");
  auto o = options({t_.path()});
  // The repository lies one level below the scan root, within the limit, while target lies far
  // past it. Counted from the repository, a to k are levels 1 to 11 and target is 12.
  o.max_depth = 8;
  const auto got = projects::scan(o, NoProgress::instance());
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got.value().projects.size(), 1u);
  EXPECT_EQ(got.value().projects[0].artifacts.at(0).path, t_ / deep);
}

TEST_F(ProjectScanTest, SkipPathsAreNeverWalked) {
  const auto kept = idle_repo("kept", 100, {"node_modules/"});
  t_.mkdir("kept/node_modules/x");
  const auto skipped = idle_repo("skipped", 100, {"node_modules/"});
  t_.mkdir("skipped/node_modules/x");
  auto with_skip = options({t_.path()});
  // Both repositories are built alike, so this setting alone can explain why one is missing.
  with_skip.skip_paths = {skipped};
  const auto got = projects::scan(with_skip, NoProgress::instance());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(paths(got.value()), (std::vector<std::string>{kept}));
}

// Pins the exact number of Git processes for the simplest case, so an extra call per repository
// shows up as a failure here.
TEST_F(ProjectScanTest, IdleCleanRepositoryCostsThreeGitCalls) {
  idle_repo("repo", 100, {"node_modules/"});
  t_.mkdir("repo/node_modules/x");
  const auto got = projects::scan(options({t_.path()}), NoProgress::instance());
  ASSERT_TRUE(got.ok());
  // check-ignore, the last commit time and the status; no worktree, so no other call.
  EXPECT_EQ(got.value().git_calls, 3u);
  EXPECT_EQ(got.value().projects.at(0).status, Status::Removable);
}

}  // namespace
}  // namespace sorvane::projects
