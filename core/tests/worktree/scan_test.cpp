#include "sorvane/worktree/scan.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "fixture.h"
#include "fixture_git.h"
#include "process_watch.h"

namespace sorvane::worktree {
namespace {

using namespace std::chrono_literals;
using testing::GitFixture;
using testing::kDay;
using testing::TempDir;

// Records what a scan tells its progress sink, from any thread.
class RecordingProgress final : public Progress {
 public:
  void start(Phase phase, std::optional<std::uint64_t> total) const override {
    std::lock_guard lock(mu_);
    events_.push_back("start " + std::string(phase_text(phase)) + (total ? " " + std::to_string(*total) : ""));
    current_ = phase;
  }
  void advance(std::uint64_t n) const override {
    std::lock_guard lock(mu_);
    advanced_[current_] += n;
  }
  void finish(Phase phase) const override {
    std::lock_guard lock(mu_);
    events_.push_back("finish " + std::string(phase_text(phase)));
  }
  void detector_finished(std::string_view, Category, std::uint64_t, const std::optional<std::string>&) const override {}
  void detector_findings(std::string_view, Category, const std::vector<Finding>&) const override {}

  std::vector<std::string> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::uint64_t advanced(Phase p) const {
    std::lock_guard lock(mu_);
    const auto it = advanced_.find(p);
    return it == advanced_.end() ? 0 : it->second;
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<std::string> events_;
  mutable Phase current_ = Phase::Walk;
  mutable std::map<Phase, std::uint64_t> advanced_;
};

std::vector<Phase> phases(const WorktreeScan& s) {
  std::vector<Phase> out;
  for (const auto& t : s.timings) out.push_back(t.phase);
  return out;
}

const Worktree* find(const WorktreeScan& s, const std::string& path) {
  for (const auto& w : s.worktrees)
    if (w.path == path) return &w;
  return nullptr;
}

TEST(MeasureClassifier, ArtifactsUpToDepthSevenGitNeverSearched) {
  struct Case {
    const char* name;
    std::uint32_t depth;
    Split want;
  };
  const Case cases[] = {
      {"src", 1, Split::Search},         {"node_modules", 1, Split::Artifact}, {"target", 7, Split::Artifact},
      {"target", 8, Split::Whole},       {".git", 1, Split::Whole},            {".git", 3, Split::Whole},
      {"src", 7, Split::Whole},          {"src", 6, Split::Search},            {"Node_modules", 1, Split::Search},
  };
  for (const auto& c : cases) EXPECT_EQ(measure(c.name, c.depth), c.want) << c.name << " " << c.depth;
}

TEST(WorktreeFinding, FieldsDetailsAndCleanup) {
  Worktree w;
  w.path = "/home/u/wt\xff";
  w.gitdir = "/home/u/repo/.git/worktrees/wt";
  w.main_repo = "/home/u/repo";
  w.branch = "feature";
  w.status = Status::Removable;
  w.reason = "clean, squash-merged in PR #4";
  w.idle_days = 40;
  w.last_activity = 1'700'000'000.75;
  w.unpushed = 2;
  w.merged_pr = MergedPr{4, "https://github.com/a/b/pull/4"};
  w.size = 4096;
  w.artifacts = {{"/home/u/wt\xff/node_modules", 1024}};
  w.artifact_bytes = 1024;

  auto f = w.to_finding();
  EXPECT_EQ(f.id, "worktree:/home/u/wt\xef\xbf\xbd");
  EXPECT_EQ(f.category, Category::Worktrees);
  EXPECT_EQ(f.kind, "worktree");
  EXPECT_EQ(f.path, w.path);
  EXPECT_EQ(f.size_bytes, 4096u);
  EXPECT_EQ(f.tier, Tier::Regenerable);
  EXPECT_EQ(f.last_activity, 1'700'000'000);
  ASSERT_TRUE(f.cleanup);
  EXPECT_EQ(f.cleanup->action, CleanupAction::Command);
  EXPECT_EQ(f.cleanup->command, (std::vector<std::string>{"git", "-C", "/home/u/repo", "worktree", "remove",
                                                          "/home/u/wt\xef\xbf\xbd"}));
  EXPECT_TRUE(f.cleanup->paths.empty());
  EXPECT_EQ(f.details.dump(),
            R"({"artifact_bytes":1024,"artifacts":[{"path":"/home/u/wt)" "\xef\xbf\xbd" R"(/node_modules","size_bytes":1024}],)"
            R"("branch":"feature","changed":0,"gitdir":"/home/u/repo/.git/worktrees/wt","idle_days":40,)"
            R"("locked":false,"main_repo":"/home/u/repo","merged_into":null,)"
            R"("merged_pr":{"number":4,"url":"https://github.com/a/b/pull/4"},"unpushed":2,"untracked":0})");

  // Without a main repository the worktree's own folder is the repository.
  w.main_repo.reset();
  EXPECT_EQ((*w.cleanup_command())[2], "/home/u/wt\xef\xbf\xbd");

  for (const Status s : {Status::Active, Status::Review, Status::Orphan}) {
    w.status = s;
    f = w.to_finding();
    EXPECT_EQ(f.tier, Tier::Review);
    EXPECT_FALSE(f.cleanup);
    EXPECT_FALSE(w.cleanup_command());
  }

  const Worktree orphan;  // the orphan state: nothing known
  const auto d = orphan.to_finding().details;
  for (const char* key : {"branch", "idle_days", "main_repo", "merged_into", "merged_pr", "unpushed"})
    EXPECT_TRUE(d.at(key).is_null()) << key;
  EXPECT_EQ(orphan.to_finding().reason, "parent repo moved or deleted");
  EXPECT_FALSE(orphan.to_finding().last_activity);
}

TEST(WorktreeScanTotals, ByStatus) {
  WorktreeScan s;
  const auto add = [&](Status st, std::uint64_t size, std::uint64_t art) {
    Worktree w;
    w.status = st;
    w.size = size;
    w.artifact_bytes = art;
    s.worktrees.push_back(w);
  };
  add(Status::Active, 1, 10);
  add(Status::Removable, 100, 1000);
  add(Status::Review, 10000, 100000);
  add(Status::Orphan, 1000000, 0);
  EXPECT_EQ(s.dormant_bytes(), 1010100u);
  EXPECT_EQ(s.removable_bytes(), 100u);
  EXPECT_EQ(s.dormant_artifact_bytes(), 101000u);
  EXPECT_EQ(s.dormant(), (std::vector<const Worktree*>{&s.worktrees[1], &s.worktrees[2], &s.worktrees[3]}));
  EXPECT_EQ(s.removable(), (std::vector<const Worktree*>{&s.worktrees[1]}));

  s.roots = {"/r"};
  s.missing_roots = {"/gone"};
  s.stats.permission_denied = 2;
  s.stats.other_errors = 3;
  s.dormant_after_days = 9;
  const auto r = s.to_report();
  EXPECT_EQ(r.scanned_roots, s.roots);
  EXPECT_EQ(r.dormant_after_days, 9u);
  EXPECT_EQ(r.findings.size(), 4u);
  EXPECT_EQ(r.skipped.permission_denied, 2u);
  EXPECT_EQ(r.skipped.other_errors, 3u);
  EXPECT_EQ(r.skipped.missing_roots, s.missing_roots);
  EXPECT_EQ(r.summary.reclaimable_bytes, 100u);
}

TEST(WorktreeScanRoots, OnlyMissingRootsFailBeforeGit) {
  TempDir t;
  testing::ScopedEnv path("PATH", t / "empty");  // no git to find
  auto opts = ScanOptions::make({t / "nope", t / "gone"});
  const auto r = scan(opts, NoProgress::instance());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), "no_valid_roots");
  // A valid root without git is the other failure.
  opts.roots = {t.path()};
  const auto r2 = scan(opts, NoProgress::instance());
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().code(), "git_unavailable");
}

// One repository below src/ with worktrees in every state the scan tells
// apart, git and a fake gh on an isolated PATH.
class WorktreeScanRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git not found";
    g_.isolate_process_env();
    t_.mkdir("bin");
    t_.symlink(testing::find_program("git"), "bin/git");
    path_.emplace("PATH", t_ / "bin");

    repo_ = g_.init("src/repo");
    g_.gitignore(repo_, {"/node_modules/", "target/"});
    g_.commit(repo_, "README", "r");
    g_.git(repo_, {"remote", "add", "origin", "git@github.com:acme/widgets.git"});

    merged_ = g_.add_worktree(repo_, "src/wts/merged", "merged");
    squashed_ = g_.add_worktree(repo_, "src/wts/squashed", "feature");
    g_.commit(squashed_, "f.txt", "f");
    diverged_ = g_.add_worktree(repo_, "src/wts/diverged", "later");
    g_.commit(diverged_, "l1.txt", "1");
    later_pr_head_ = g_.head(diverged_);
    g_.commit(diverged_, "l2.txt", "2");
    detached_ = g_.add_worktree_existing(repo_, "src/wts/detached", "feature", true);
    locked_ = g_.add_worktree(repo_, "src/wts/locked", "locked");
    g_.lock_worktree(repo_, locked_);
    orphan_ = g_.add_worktree(repo_, "src/wts/orphan", "orphan");
    t_.write_sized("src/wts/orphan/node_modules/x", 8192);
    g_.delete_gitdir(orphan_);
    stale_ = g_.add_worktree(repo_, "src/wts/stale", "stale");
    g_.delete_worktree_folder(stale_);
    art_ = g_.add_worktree(repo_, "src/wts/art", "art");
    t_.write_sized("src/wts/art/node_modules/a", 16384);
    t_.write_sized("src/wts/art/node_modules/pkg/target/b", 4096);
    t_.write_sized("src/wts/art/app/target/c", 8192);
    t_.write_sized("src/wts/art/app/node_modules/d", 4096);
  }

  void fake_gh(std::string_view body) const {
    t_.script("bin/gh", "printf '%s\\n' \"$*\" >> '" + (t_ / "gh.log") + "'\n" + std::string(body));
  }

  void answering_gh() const {
    const auto pr = [](int n, const std::string& oid) {
      return R"({"number":)" + std::to_string(n) + R"(,"headRefOid":")" + oid +
             R"(","mergedAt":"2024-01-01T00:00:00Z","url":"https://github.com/acme/widgets/pull/)" +
             std::to_string(n) + R"(","baseRefName":"main","headRepositoryOwner":{"login":"acme"}})";
    };
    fake_gh("case \"$1 $8\" in\n"
            "  'repo '*) printf '%s' '{\"defaultBranchRef\":{\"name\":\"main\"},\"owner\":{\"login\":\"acme\"}}' ;;\n"
            "  'pr feature') printf '%s' '[" + pr(42, g_.head(squashed_)) + "]' ;;\n"
            "  'pr later') printf '%s' '[" + pr(8, later_pr_head_) + "]' ;;\n"
            "  *) printf '[]' ;;\n"
            "esac\n");
  }

  ScanOptions options(bool use_gh = true) const {
    auto o = ScanOptions::make({t_ / "src", t_ / "missing"});
    o.now += std::chrono::hours(24 * 1000);  // everything is long dormant
    o.use_gh = use_gh;
    o.git_threads = 3;
    return o;
  }

  std::size_t gh_runs() const {
    const std::string log = testing::read_file(t_ / "gh.log");
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  }

  TempDir t_;
  GitFixture g_{t_};
  std::optional<testing::ScopedEnv> path_;
  std::string repo_, merged_, squashed_, diverged_, later_pr_head_, detached_, locked_, orphan_, stale_, art_;
};

TEST_F(WorktreeScanRun, ClassifiesEveryStateAndAsksGitHubForTheRest) {
  answering_gh();
  RecordingProgress progress;
  const auto r = scan(options(), progress);
  ASSERT_TRUE(r) << r.error().message();
  const WorktreeScan& s = *r;

  ASSERT_EQ(s.worktrees.size(), 7u);
  for (std::size_t i = 1; i < s.worktrees.size(); ++i)
    EXPECT_LT(compare_paths(s.worktrees[i - 1].path, s.worktrees[i].path), 0);
  EXPECT_EQ(s.missing_roots, (std::vector<std::string>{t_ / "missing"}));

  const auto* w = find(s, merged_);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->status, Status::Removable);
  EXPECT_EQ(w->reason, "clean, merged into main");
  EXPECT_EQ(w->main_repo, repo_);
  auto f = w->to_finding();
  EXPECT_EQ(f.tier, Tier::Regenerable);
  EXPECT_EQ(f.cleanup->command, (std::vector<std::string>{"git", "-C", repo_, "worktree", "remove", merged_}));

  w = find(s, squashed_);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->status, Status::Removable);
  EXPECT_EQ(w->reason, "clean, squash-merged in PR #42");
  EXPECT_EQ(w->merged_pr, (MergedPr{42, "https://github.com/acme/widgets/pull/42"}));
  f = w->to_finding();
  EXPECT_EQ(f.tier, Tier::Regenerable);
  EXPECT_EQ(f.details["merged_pr"]["number"], 42);
  EXPECT_EQ(f.cleanup->command, (std::vector<std::string>{"git", "-C", repo_, "worktree", "remove", squashed_}));

  w = find(s, diverged_);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->status, Status::Review);
  EXPECT_EQ(w->reason, "PR #8 was merged, but 1 local commit came after it");
  EXPECT_FALSE(w->merged_pr);

  w = find(s, detached_);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->branch, "(detached)");
  EXPECT_FALSE(w->gh_eligible);
  EXPECT_EQ(w->status, Status::Review);
  EXPECT_EQ(w->reason, "2 unpushed commits, not merged");

  w = find(s, locked_);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->locked);
  EXPECT_EQ(w->status, Status::Review);
  EXPECT_EQ(w->reason, "locked worktree");

  w = find(s, orphan_);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->status, Status::Orphan);
  EXPECT_EQ(w->reason, "parent repo moved or deleted");
  EXPECT_GE(w->size, 8192u);
  EXPECT_TRUE(w->artifacts.empty());
  EXPECT_EQ(w->to_finding().tier, Tier::Review);

  w = find(s, art_);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->artifacts.size(), 2u);
  EXPECT_EQ(w->artifacts[0].path, art_ + "/app/target");
  EXPECT_EQ(w->artifacts[1].path, art_ + "/node_modules");
  EXPECT_GE(w->artifacts[1].bytes, 16384u + 4096u);  // the target below it counts in it
  EXPECT_EQ(w->artifact_bytes, w->artifacts[0].bytes + w->artifacts[1].bytes);
  EXPECT_GT(w->size, w->artifact_bytes);  // app/node_modules is measured, not an artifact

  ASSERT_EQ(s.stale.size(), 1u);
  EXPECT_EQ(s.stale[0].missing_path, stale_);

  EXPECT_EQ(s.gh_calls, 3u);  // one repo view, two pr lists
  EXPECT_EQ(gh_runs(), 3u);
  EXPECT_EQ(phases(s), (std::vector<Phase>{Phase::Walk, Phase::Git, Phase::Gh, Phase::Size, Phase::IgnoreCheck}));
  EXPECT_GT(s.git_calls, 0u);

  const auto events = progress.events();
  EXPECT_EQ(events, (std::vector<std::string>{"start walk", "finish walk", "start analyze 14", "finish analyze",
                                              "start ignore-check 2", "finish ignore-check"}));
  EXPECT_EQ(progress.advanced(Phase::Analyze), 14u);
  EXPECT_EQ(progress.advanced(Phase::IgnoreCheck), 2u);

  const auto report = s.to_report();
  EXPECT_EQ(report.findings.size(), 7u);
  EXPECT_EQ(report.stale_metadata.size(), 1u);
  EXPECT_EQ(report.skipped.missing_roots, s.missing_roots);
  EXPECT_EQ(report.summary.reclaimable_bytes, s.removable_bytes());
}

TEST_F(WorktreeScanRun, GitHubFailingAbsentOrOffChangesNothing) {
  const auto unchanged = [&](const WorktreeScan& s) {
    EXPECT_EQ(find(s, squashed_)->status, Status::Review);
    EXPECT_EQ(find(s, squashed_)->reason, "2 unpushed commits, not merged");
    EXPECT_EQ(find(s, diverged_)->reason, "3 unpushed commits, not merged");
    EXPECT_FALSE(find(s, squashed_)->merged_pr);
  };

  fake_gh("exit 1");
  auto r = scan(options(), NoProgress::instance());
  ASSERT_TRUE(r);
  unchanged(*r);
  EXPECT_EQ(r->gh_calls, 1u);  // the host is not asked again
  EXPECT_EQ(phases(*r)[2], Phase::Gh);

  ::unlink((t_ / "bin/gh").c_str());
  r = scan(options(), NoProgress::instance());
  ASSERT_TRUE(r);
  unchanged(*r);
  EXPECT_EQ(r->gh_calls, 0u);
  EXPECT_EQ(phases(*r), (std::vector<Phase>{Phase::Walk, Phase::Git, Phase::Size, Phase::IgnoreCheck}));

  answering_gh();
  const auto before = gh_runs();
  r = scan(options(/*use_gh=*/false), NoProgress::instance());
  ASSERT_TRUE(r);
  unchanged(*r);
  EXPECT_EQ(gh_runs(), before);
}

TEST_F(WorktreeScanRun, NoEligibleWorktreeStartsNoGh) {
  fake_gh("exec " + testing::find_program("sleep") + " 60");
  std::vector<Worktree> none(1);
  none[0].gh_eligible = false;
  auto git = git::Git::create(30s);
  ASSERT_TRUE(git);
  EXPECT_EQ(apply_github(*git, none), 0u);
  EXPECT_EQ(gh_runs(), 0u);
}

TEST(WorktreeScanEmpty, PhasesStillStartAndFinish) {
  if (!GitFixture::available()) GTEST_SKIP() << "git not found";
  TempDir t;
  t.mkdir("empty");
  RecordingProgress progress;
  const auto r = scan(ScanOptions::make({t / "empty"}), progress);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->worktrees.empty());
  EXPECT_EQ(phases(*r), (std::vector<Phase>{Phase::Walk, Phase::Git, Phase::Size, Phase::IgnoreCheck}));
  EXPECT_EQ(progress.events(), (std::vector<std::string>{"start walk", "finish walk", "start analyze 0",
                                                         "finish analyze", "start ignore-check 0",
                                                         "finish ignore-check"}));
}

}  // namespace
}  // namespace sorvane::worktree
