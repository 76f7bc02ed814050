/*
 * Runs the scan driver over fake detectors and checks how their results, failures, missing roots
 * and progress calls end up in one ScanRun. The driver tests hand a detector list and a
 * ScanContext to detectors::run, then read the report, which follows list order, and the recorded
 * calls, which follow completion order. A gate holds a detector thread back where a test needs a
 * fixed finishing order. The last test leaves the driver aside and has several threads fill one
 * ProjectScanCell.
 */
#include "sorvane/detectors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <algorithm>

namespace sorvane {
namespace {

Finding finding(std::string id, Category c) {
  Finding f;
  f.id = std::move(id);
  f.category = c;
  f.status = Status::Removable;
  f.size_bytes = 10;
  return f;
}

// A gate a detector waits on, so a test decides the order threads finish in.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void release() {
    {
      // The flag changes under the mutex; set outside it, the change could fall between a waiter's
      // test of open and its sleep, and the wake-up would be lost.
      std::lock_guard l(mu);
      open = true;
    }
    cv.notify_all();
  }
  void wait() {
    std::unique_lock l(mu);
    // The predicate copes with spurious wake-ups and with a release that came before the wait:
    // open stays true, so a late waiter passes straight through.
    cv.wait(l, [&] { return open; });
  }
};

// Yields one finding per given id, while the public fields make it wait, fail, throw or report
// skipped roots. Set those fields before the object is moved into the list, since detector threads
// read them without a lock. The gates are not owned and have to outlive the run.
class FakeDetector : public Detector {
 public:
  FakeDetector(std::string id, Category c, std::vector<std::string> finding_ids)
      : id_(std::move(id)), cat_(c), ids_(std::move(finding_ids)) {}

  std::string_view id() const override { return id_; }
  Category category() const override { return cat_; }
  // The gate is waited on before results are produced, and release_after opens only once they
  // exist. A throw from produce skips that release, so a detector waiting on it would hang.
  Result<std::vector<Finding>> scan(const ScanContext&) const override {
    if (wait_for) wait_for->wait();
    Result<std::vector<Finding>> out = produce();
    if (release_after) release_after->release();
    return out;
  }
  Result<DetectorOutput> run(const ScanContext& ctx) const override {
    // Missing roots and denials travel in a DetectorOutput, so those cases build one here from
    // scan; otherwise the base class run is used.
    if (!missing.empty() || skipped_denied) {
      auto found = scan(ctx);
      if (!found) return fail(found.error());
      DetectorOutput o;
      o.findings = std::move(found).value();
      o.skipped.missing_roots = missing;
      o.skipped.permission_denied = skipped_denied;
      o.stale = stale;
      return o;
    }
    return Detector::run(ctx);
  }

  std::optional<Error> error;
  bool throws = false;
  Gate* wait_for = nullptr;
  Gate* release_after = nullptr;
  std::vector<std::string> missing;
  std::uint64_t skipped_denied = 0;
  std::vector<StaleMetadata> stale;

 private:
  Result<std::vector<Finding>> produce() const {
    if (throws) throw std::runtime_error("detector bug");
    if (error) return fail(*error);
    std::vector<Finding> out;
    for (const auto& i : ids_) out.push_back(finding(i, cat_));
    return out;
  }
  std::string id_;
  Category cat_;
  std::vector<std::string> ids_;
};

// Ignores everything; tests override what they watch.
struct QuietProgress : Progress {
  void start(Phase, std::optional<std::uint64_t>) const override {}
  void advance(std::uint64_t) const override {}
  void finish(Phase) const override {}
  void detector_finished(std::string_view, Category, std::uint64_t, const std::optional<std::string>&) const override {}
  void detector_findings(std::string_view, Category, const std::vector<Finding>&) const override {}
};

// Records every detector call in the order it arrived.
class RecordingProgress : public QuietProgress {
 public:
  void detector_finished(std::string_view id, Category, std::uint64_t count,
                         const std::optional<std::string>& error) const override {
    // Detector threads may report at the same moment, so the list is guarded. The text has a fixed
    // shape that tests compare, such as "finished second 1".
    std::lock_guard l(mu);
    calls.push_back("finished " + std::string(id) + " " + std::to_string(count) + (error ? " error=" + *error : ""));
  }
  void detector_findings(std::string_view id, Category, const std::vector<Finding>& f) const override {
    std::lock_guard l(mu);
    calls.push_back("findings " + std::string(id) + " " + std::to_string(f.size()));
  }
  mutable std::mutex mu;
  mutable std::vector<std::string> calls;
};

std::vector<std::string> finding_ids(const Report& r) {
  std::vector<std::string> out;
  for (const auto& f : r.findings) out.push_back(f.id);
  return out;
}

TEST(ScanDriver, EmptyListGivesEmptyReportOnContextRoots) {
  ScanContext ctx({"/a", "/b"}, "");
  ctx.dormant_after_days = 12;
  const ScanRun run = detectors::run({}, ctx);
  EXPECT_TRUE(run.runs.empty());
  EXPECT_TRUE(run.report.findings.empty());
  EXPECT_EQ(run.report.scanned_roots, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(run.report.dormant_after_days, 12u);
  // No run failed, since there was none: an empty list must not count as all failed.
  EXPECT_FALSE(run.all_failed());
  EXPECT_FALSE(run.project_detectors_failed());
  EXPECT_EQ(run.scan, nullptr);
}

TEST(ScanDriver, ReportFollowsListOrderWhateverTheFinishingOrder) {
  // The first detector can only finish after the second has: progress comes
  // in completion order, the report in list order.
  Gate second_done;
  DetectorList list;
  auto first = std::make_unique<FakeDetector>("first", Category::PackageCaches, std::vector<std::string>{"a1", "a2"});
  auto second = std::make_unique<FakeDetector>("second", Category::Editors, std::vector<std::string>{"b1"});
  // A driver that ran the list one by one would hang here, as first waits for a gate that opens
  // only after second has reported.
  first->wait_for = &second_done;
  list.push_back(std::move(first));
  list.push_back(std::move(second));

  // Released only once the second detector's results have been reported, so
  // the expected order does not depend on thread scheduling.
  struct ReleasingProgress : RecordingProgress {
    Gate* gate = nullptr;
    void detector_findings(std::string_view id, Category c, const std::vector<Finding>& f) const override {
      // Recorded before the gate opens; the other way round, first could log its finish ahead of
      // this entry.
      RecordingProgress::detector_findings(id, c, f);
      if (id == "second") gate->release();
    }
  } progress;
  progress.gate = &second_done;
  ScanContext ctx({"/r"}, "/home/u");
  ctx.progress = &progress;
  const ScanRun run = detectors::run(list, ctx);

  EXPECT_EQ(finding_ids(run.report), (std::vector<std::string>{"a1", "a2", "b1"}));
  ASSERT_EQ(run.runs.size(), 2u);
  EXPECT_EQ(run.runs[0].id, "first");
  EXPECT_EQ(run.runs[0].findings, 2u);
  EXPECT_EQ(run.runs[0].category, Category::PackageCaches);
  EXPECT_EQ(run.runs[1].id, "second");
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"finished second 1", "findings second 1", "finished first 2",
                                                      "findings first 2"}));
}

// Each case picks which of two detectors fails. all_failed needs both, the findings of the one
// that works are kept, and an error is stored on the run of the detector it came from.
TEST(ScanDriver, FailuresAreRecordedPerRun) {
  struct Case {
    const char* name;
    bool first_fails;
    bool second_fails;
    bool all_failed;
    std::vector<std::string> findings;
  };
  const std::vector<Case> cases = {
      {"none", false, false, false, {"x", "y"}},
      {"one of two", true, false, false, {"y"}},
      {"both", true, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DetectorList list;
    auto a = std::make_unique<FakeDetector>("a", Category::Android, std::vector<std::string>{"x"});
    auto b = std::make_unique<FakeDetector>("b", Category::Containers, std::vector<std::string>{"y"});
    if (c.first_fails) a->error = Error::no_home_dir();
    if (c.second_fails) b->error = Error::thread_pool("boom");
    list.push_back(std::move(a));
    list.push_back(std::move(b));

    RecordingProgress progress;
    ScanContext ctx({"/r"}, "");
    ctx.progress = &progress;
    const ScanRun run = detectors::run(list, ctx);

    EXPECT_EQ(run.all_failed(), c.all_failed);
    // The ids a and b name no project detector, so this stays false even when both fail.
    EXPECT_FALSE(run.project_detectors_failed());
    EXPECT_EQ(finding_ids(run.report), c.findings);
    ASSERT_EQ(run.runs.size(), 2u);
    EXPECT_EQ(run.runs[0].error.has_value(), c.first_fails);
    EXPECT_EQ(run.runs[1].error.has_value(), c.second_fails);
    if (c.first_fails) {
      EXPECT_EQ(run.runs[0].findings, 0u);
      EXPECT_EQ(run.runs[0].error->code(), "no_home_dir");
    }
    // A failed detector is told finished with its message and never gets findings.
    for (const auto& call : progress.calls) {
      if (c.first_fails) {
        EXPECT_NE(call, "findings a 1");
      }
      if (c.second_fails) {
        EXPECT_NE(call, "findings b 1");
      }
    }
    if (c.first_fails) {
      EXPECT_NE(std::find(progress.calls.begin(), progress.calls.end(),
                          "finished a 0 error=could not determine your home directory"),
                progress.calls.end());
    }
    // A detector that succeeds makes two calls, finished and findings, a failed one only the
    // first: 4 with no failure, 3 with one, 2 with both.
    EXPECT_EQ(progress.calls.size(), 4u - (c.first_fails ? 1 : 0) - (c.second_fails ? 1 : 0));
  }
}

TEST(ScanDriver, ProjectDetectorsFailedNeedsEveryProjectRunFailed) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> runs;  // id, fails
    bool project_failed;
  };
  // The ids worktrees and artifacts count as project detectors: a failing npm alone changes
  // nothing, and a passing one does not hide that both others failed. With neither of them in the
  // list the answer is false.
  const std::vector<Case> cases = {
      {"no project detectors", {{"npm", true}}, false},
      {"both project detectors fail", {{"worktrees", true}, {"artifacts", true}, {"npm", false}}, true},
      {"one project detector fails", {{"worktrees", true}, {"artifacts", false}}, false},
      {"only artifacts, failing", {{"artifacts", true}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DetectorList list;
    for (const auto& [id, fails] : c.runs) {
      // All fakes here share one category, so the result can rest only on the id.
      auto d = std::make_unique<FakeDetector>(id, Category::Artifacts, std::vector<std::string>{});
      if (fails) d->error = Error::no_home_dir();
      list.push_back(std::move(d));
    }
    ScanContext ctx({"/r"}, "");
    EXPECT_EQ(detectors::run(list, ctx).project_detectors_failed(), c.project_failed);
  }
}

TEST(ScanDriver, MissingRootsAreMergedOnceAsPaths) {
  DetectorList list;
  auto a = std::make_unique<FakeDetector>("a", Category::Editors, std::vector<std::string>{});
  a->missing = {"/gone/x", "/gone/y"};
  a->skipped_denied = 2;
  auto b = std::make_unique<FakeDetector>("b", Category::Editors, std::vector<std::string>{});
  // /gone//x/ and /gone/x are the same path spelt differently, so it appears once, in its first
  // spelling. The denied counts are added up instead: 2 + 3 = 5.
  b->missing = {"/gone//x/", "/gone/z"};
  b->skipped_denied = 3;
  list.push_back(std::move(a));
  list.push_back(std::move(b));
  ScanContext ctx({"/r"}, "");
  const ScanRun run = detectors::run(list, ctx);
  EXPECT_EQ(run.report.skipped.missing_roots, (std::vector<std::string>{"/gone/x", "/gone/y", "/gone/z"}));
  EXPECT_EQ(run.report.skipped.permission_denied, 5u);
}

// The counts come from the project scan, and its resolved roots replace ~/code and /missing as
// given. The detector reports /missing/ as well, which merges into the entry already there.
TEST(ScanDriver, SuccessfulProjectScanSetsRootsAndSkippedStart) {
  ScanContext ctx({"~/code", "/missing"}, "");
  ProjectScanSummary summary;
  summary.resolved_roots = {"/home/u/code"};
  summary.missing_roots = {"/missing"};
  summary.permission_denied = 4;
  summary.other_errors = 1;
  // Any shared pointer stands for the scan: the driver only passes it on.
  auto token = std::make_shared<int>(7);
  // The aliasing constructor shares ownership of the int while carrying its address as a
  // ProjectScan pointer. It may be compared but not dereferenced, as no ProjectScan lives there.
  std::shared_ptr<const ProjectScan> scan(token, reinterpret_cast<const ProjectScan*>(token.get()));
  // Fills the cell before the run, because the fake detector never starts a project scan itself.
  ctx.project_scan.get_or_init([&] { return ProjectScanOutcome::success(scan, summary); });

  DetectorList list;
  auto d = std::make_unique<FakeDetector>("a", Category::Editors, std::vector<std::string>{});
  d->missing = {"/missing/"};
  list.push_back(std::move(d));
  const ScanRun run = detectors::run(list, ctx);
  EXPECT_EQ(run.scan, scan);
  EXPECT_EQ(run.report.scanned_roots, summary.resolved_roots);
  EXPECT_EQ(run.report.skipped.missing_roots, (std::vector<std::string>{"/missing"}));
  EXPECT_EQ(run.report.skipped.permission_denied, 4u);
  EXPECT_EQ(run.report.skipped.other_errors, 1u);
}

TEST(ScanDriver, FailedProjectScanLeavesRootsAsGiven) {
  ScanContext ctx({"/a"}, "");
  // A failed outcome still sets the cell; the driver must tell it from a success and keep the
  // roots of the context.
  ctx.project_scan.get_or_init([] { return ProjectScanOutcome::failure(Error::no_valid_roots({"/a"})); });
  const ScanRun run = detectors::run({}, ctx);
  EXPECT_EQ(run.scan, nullptr);
  EXPECT_EQ(run.report.scanned_roots, (std::vector<std::string>{"/a"}));
}

// One detector throws at once while the other sleeps 50 ms before setting slow_done. If the driver
// let the exception out before joining, the flag could still be false, and a live thread would go
// on using the list and context that this frame destroys.
TEST(ScanDriver, ExceptionReachesCallerAfterAllThreadsJoined) {
  std::atomic<bool> slow_done{false};
  class Slow : public FakeDetector {
   public:
    Slow(std::atomic<bool>& done) : FakeDetector("slow", Category::Editors, {"s"}), done_(done) {}
    Result<std::vector<Finding>> scan(const ScanContext& ctx) const override {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done_ = true;
      return FakeDetector::scan(ctx);
    }
    std::atomic<bool>& done_;
  };
  DetectorList list;
  auto bad = std::make_unique<FakeDetector>("bad", Category::Editors, std::vector<std::string>{});
  bad->throws = true;
  list.push_back(std::move(bad));
  list.push_back(std::make_unique<Slow>(slow_done));
  ScanContext ctx({"/r"}, "");
  EXPECT_THROW(detectors::run(list, ctx), std::runtime_error);
  EXPECT_TRUE(slow_done.load());
}

TEST(ProjectScanCellTest, InitRunsOnceUnderConcurrentCallers) {
  ProjectScanCell cell;
  EXPECT_EQ(cell.get(), nullptr);
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      const auto& v = cell.get_or_init([&] {
        ++calls;
        // The pause keeps the first initialiser busy long enough for other threads to arrive, so
        // they meet a cell that is being filled rather than a full one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ProjectScanOutcome::failure(Error::no_home_dir());
      });
      EXPECT_FALSE(v.ok());
      EXPECT_EQ(v.error->code(), "no_home_dir");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  ASSERT_NE(cell.get(), nullptr);
  // Set for good: a later initialiser is never run.
  cell.get_or_init([&] {
    ++calls;
    return ProjectScanOutcome::failure(Error::thread_pool("x"));
  });
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace sorvane
