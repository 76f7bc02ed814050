/*
 * Checks that the worktree and artifact detectors share one project scan through their context,
 * whether it succeeds or fails. The tests run both detectors together and count the walks that
 * were started, so a second scan would show in the number. A success is read from the merged
 * report, a failure from the error that each run carries.
 */
#include "sorvane/project_detectors.h"

#include <gtest/gtest.h>

#include <mutex>

#include "project_fixture.h"
#include "sorvane/detectors.h"

namespace sorvane {
namespace {

// Counts how often a walk of the file system begins. The counter is atomic so that it stays right
// if detectors report from different threads, and mutable because start() is const.
class WalkCounter final : public Progress {
 public:
  void start(Phase p, std::optional<std::uint64_t>) const override {
    if (p == Phase::Walk) walks.fetch_add(1);
  }
  void advance(std::uint64_t) const override {}
  void finish(Phase) const override {}
  void detector_finished(std::string_view, Category, std::uint64_t, const std::optional<std::string>&) const override {}
  void detector_findings(std::string_view, Category, const std::vector<Finding>&) const override {}
  mutable std::atomic<int> walks{0};
};

class ProjectDetectorsTest : public testing::ProjectFixture {};

TEST_F(ProjectDetectorsTest, BothReadOneScan) {
  const auto repo = idle_repo("code/repo", 100, {"node_modules/"});
  t_.write_sized("code/repo/node_modules/a.js", 8192);
  const auto wt = g_->add_worktree(repo, "code/repo-wt", "feature");

  // One root exists and one does not. The missing one is reported as skipped and does not fail the
  // scan while another root is usable.
  ScanContext ctx({t_ / "code", t_ / "gone"}, "");
  ctx.now = now_;
  WalkCounter progress;
  ctx.progress = &progress;
  const auto list = detectors::project_detectors();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->id(), "worktrees");
  EXPECT_EQ(list[1]->id(), "artifacts");

  const ScanRun run = detectors::run(list, ctx);
  EXPECT_EQ(progress.walks.load(), 1);
  ASSERT_NE(run.scan, nullptr);
  for (const auto& r : run.runs) EXPECT_FALSE(r.error) << r.id;
  ASSERT_EQ(run.report.findings.size(), 2u);
  EXPECT_EQ(run.report.findings[0].id, "worktree:" + wt);
  EXPECT_EQ(run.report.findings[1].id, "node_modules:" + repo + "/node_modules");
  EXPECT_EQ(run.report.findings[1].status, Status::Removable);
  EXPECT_EQ(run.report.scanned_roots, (std::vector<std::string>{t_ / "code"}));
  EXPECT_EQ(run.report.skipped.missing_roots, (std::vector<std::string>{t_ / "gone"}));

  // A later reader of the same context gets the stored scan, not a new one.
  const auto again = detectors::shared_project_scan(ctx);
  ASSERT_TRUE(again.ok());
  // Comparing the pointers proves that it is the same scan object, not an equal copy.
  EXPECT_EQ(again.value().get(), run.scan.get());
  EXPECT_EQ(progress.walks.load(), 1);
}

TEST_F(ProjectDetectorsTest, OneFailureReachesBothAsTheSameError) {
  ScanContext ctx({t_ / "missing"}, "");
  WalkCounter progress;
  ctx.progress = &progress;
  const ScanRun run = detectors::run(detectors::project_detectors(), ctx);
  EXPECT_EQ(run.scan, nullptr);
  ASSERT_EQ(run.runs.size(), 2u);
  ASSERT_TRUE(run.runs[0].error && run.runs[1].error);
  for (const auto& r : run.runs) {
    EXPECT_EQ(r.error->kind(), Error::Kind::Shared);
    EXPECT_EQ(r.error->code(), "no_valid_roots");
  }
  EXPECT_EQ(run.runs[0].error->message(), run.runs[1].error->message());
  // Equal messages could come from two separate failures. The equal address shows that both errors
  // resolve to one underlying error.
  EXPECT_EQ(&run.runs[0].error->resolved(), &run.runs[1].error->resolved());
  EXPECT_TRUE(run.project_detectors_failed());
  EXPECT_TRUE(run.all_failed());
  // When the scan fails, the report still names the requested root here, unlike the successful
  // run, which lists only the root that exists.
  EXPECT_EQ(run.report.scanned_roots, (std::vector<std::string>{t_ / "missing"}));
  // The roots are rejected before a walk starts.
  EXPECT_EQ(progress.walks.load(), 0);
}

}  // namespace
}  // namespace sorvane
