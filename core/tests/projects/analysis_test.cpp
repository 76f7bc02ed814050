/*
 * Runs the repository analysis on real temporary repositories and checks which artifact folders
 * are reported, with what status, tier, size and cleanup. A test builds its repositories first,
 * then registers each with its candidate folders, then analyzes, because registering reads the git
 * time stamps at that moment. The number of git calls is checked too, since the analysis is
 * expected to skip the later, needless questions for a repository. Smaller tests at the end cover
 * path containment, artifact naming and the progress reporter.
 */
#include "sorvane/projects/analysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "project_fixture.h"
#include "sorvane/worktree/analyze.h"

namespace sorvane::projects {
namespace {

using testing::kDay;

// Records the amounts passed to advance() and ignores the other events. The list is mutable
// because the interface's methods are const.
class CountingProgress final : public Progress {
 public:
  void start(Phase, std::optional<std::uint64_t>) const override {}
  void advance(std::uint64_t n) const override { calls.push_back(n); }
  void finish(Phase) const override {}
  void detector_finished(std::string_view, Category, std::uint64_t, const std::optional<std::string>&) const override {}
  void detector_findings(std::string_view, Category, const std::vector<Finding>&) const override {}
  mutable std::vector<std::uint64_t> calls;
};

class RepoAnalysisTest : public testing::ProjectFixture {
 protected:
  // Hands `repo` and its candidate folders to the analysis as the project
  // scan would, with every repository also a known checkout.
  void add(const std::string& repo, std::vector<std::string> candidates) {
    // Read now and not during the analysis, so a test must finish its commits and back-dating
    // before it calls add().
    stamps_[repo] = worktree::analyze::git_stamp_secs(repo + "/.git");
    checkouts_.insert(repo);
    candidates_[repo] = std::move(candidates);
  }
  RepoAnalysis analyze(std::uint64_t dormant_days = 30) {
    auto options = worktree::ScanOptions::make({t_.path()});
    // The same clock that days_ago() counts from, so the expected idle days do not depend on how
    // long the test takes.
    options.now = now_tp_;
    options.dormant_after_days = dormant_days;
    const auto before = git_->calls();
    auto out = analyze_repos(*git_, candidates_, stamps_, checkouts_, options, reporter_);
    // A difference, so the count covers the latest analysis alone even if the runner was used
    // before.
    git_calls_ = git_->calls() - before;
    return out;
  }

  RepoCandidates candidates_;
  Stamps stamps_;
  worktree::PathSet checkouts_;
  Reporter reporter_;
  std::uint64_t git_calls_ = 0;
};

TEST_F(RepoAnalysisTest, IdleRepositoryWithIgnoredDependencies) {
  const auto repo = idle_repo("repo", 100, {"node_modules/"});
  t_.write_sized("repo/node_modules/pkg/index.js", 20000);
  t_.write_sized("repo/node_modules/pkg/lib/a.js", 5000);
  add(repo, {repo + "/node_modules"});

  const auto out = analyze();
  // The ignore check, the commit time and (since it would be dormant) the status.
  EXPECT_EQ(git_calls_, 3u);
  ASSERT_EQ(out.projects.size(), 1u);
  const auto findings = out.projects[0].to_findings();
  ASSERT_EQ(findings.size(), 1u);
  const Finding& f = findings[0];
  const std::string nm = repo + "/node_modules";
  EXPECT_EQ(f.id, "node_modules:" + nm);
  EXPECT_EQ(f.category, Category::Artifacts);
  EXPECT_EQ(f.kind, "node_modules");
  EXPECT_EQ(f.path, nm);
  EXPECT_EQ(f.status, Status::Removable);
  EXPECT_EQ(f.reason, "git-ignored; project idle 100 days");
  // The folder's name makes it expensive to rebuild, which raises the tier above plain
  // regenerable.
  EXPECT_EQ(f.tier, Tier::RegenerableExpensive);
  EXPECT_EQ(f.size_bytes, testing::du_bytes(nm));
  EXPECT_EQ(f.last_activity, days_ago(100));
  EXPECT_EQ(f.cleanup, Cleanup::trash({nm}));
  EXPECT_EQ(ordered(f.details).dump(),
            R"({"idle_days":100,"project":")" + repo + R"(","project_kind":"repo","relative_path":"node_modules"})");
  EXPECT_EQ(out.size_errors, 0u);
}

TEST_F(RepoAnalysisTest, RecentWorkKeepsTheProjectActive) {
  const auto fresh_commit = idle_repo("a", 100, {"node_modules/"});
  g_->commit(fresh_commit, "src.txt", "x", days_ago(2));
  // Committing writes files in .git with the present time. Without this back-dating the project
  // would look idle for 0 days instead of 2.
  g_->stamp_gitdir(fresh_commit + "/.git", days_ago(2));
  t_.mkdir("a/node_modules/x");
  const auto fresh_file = idle_repo("b", 100, {"node_modules/"});
  t_.mkdir("b/node_modules/x");
  t_.write("b/todo.txt", "untracked");
  // The commit in this repository stays 100 days old, so the untracked file alone makes the
  // project active.
  t_.set_mtime("b/todo.txt", days_ago(1));
  add(fresh_commit, {fresh_commit + "/node_modules"});
  add(fresh_file, {fresh_file + "/node_modules"});

  const auto out = analyze();
  ASSERT_EQ(out.projects.size(), 2u);
  for (const auto& p : out.projects) {
    EXPECT_EQ(p.status, Status::Active) << p.path;
    EXPECT_EQ(p.reason, "");
    // An active project still yields its finding, so the size stays visible, but no cleanup is
    // offered.
    const auto f = p.to_findings();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].status, Status::Active);
    EXPECT_EQ(f[0].cleanup, std::nullopt);
  }
  // Whole days are counted: 2 days and one hour give 2. Projects come in path order, so "a" is
  // first.
  EXPECT_EQ(out.projects[0].idle_days, 2);
  EXPECT_EQ(out.projects[1].idle_days, 1);
  // No status check for the repository whose commit is recent.
  EXPECT_EQ(git_calls_, 2u + 3u);
}

// The first dist is not covered by an ignore pattern. The second is ignored but holds a known
// checkout. Either condition drops the folder, and a repository left with no folder yields no
// project.
TEST_F(RepoAnalysisTest, WhatGitDoesNotIgnoreOrWhatHoldsACheckoutIsLeftOut) {
  const auto tracked = idle_repo("tracked", 100, {});
  g_->commit(tracked, "dist/app.js", "x", days_ago(100));
  const auto nested = idle_repo("nested", 100, {"dist/"});
  t_.mkdir("nested/dist/inner/.git");
  add(tracked, {tracked + "/dist"});
  add(nested, {nested + "/dist"});
  // Listing the inner checkout here is what leaves the folder out. A .git found only while
  // measuring leads to review instead, as the test for a checkout inside an artifact shows.
  checkouts_.insert(nested + "/dist/inner");

  const auto out = analyze();
  EXPECT_TRUE(out.projects.empty());
  EXPECT_EQ(git_calls_, 2u);  // only the ignore checks
}

TEST_F(RepoAnalysisTest, OnlyTheOutermostIgnoredFolderCounts) {
  const auto repo = idle_repo("repo", 100, {"build/", "node_modules/"});
  t_.write_sized("repo/build/out.bin", 8192);
  t_.write_sized("repo/build/node_modules/pkg/x.js", 16384);
  // The inner folder is handed over first, so the result cannot rest on the outer one being seen
  // before it.
  add(repo, {repo + "/build/node_modules", repo + "/build"});

  const auto out = analyze();
  ASSERT_EQ(out.projects.size(), 1u);
  ASSERT_EQ(out.projects[0].artifacts.size(), 1u);
  const auto& a = out.projects[0].artifacts[0];
  EXPECT_EQ(a.path, repo + "/build");
  EXPECT_EQ(a.name, "build");
  // Only the folder's own name counts. The node_modules inside adds to the size of build but does
  // not make it expensive.
  EXPECT_FALSE(a.expensive);
  EXPECT_EQ(a.bytes, testing::du_bytes(repo + "/build"));
  EXPECT_EQ(out.projects[0].to_findings()[0].tier, Tier::Regenerable);
}

TEST_F(RepoAnalysisTest, CheckoutInsideAnArtifactNeedsReview) {
  const auto idle = idle_repo("idle", 100, {"node_modules/"});
  // This checkout is not added to the known ones, so it has to be noticed inside the artifact
  // itself.
  t_.write("idle/node_modules/pkg/.git/HEAD", "ref: refs/heads/main\n");
  const auto busy = idle_repo("busy", 100, {"node_modules/"});
  g_->commit(busy, "src.txt", "x", days_ago(1));
  g_->stamp_gitdir(busy + "/.git", days_ago(1));
  t_.write("busy/node_modules/a/b/pkg/.git/HEAD", "ref: refs/heads/main\n");
  add(idle, {idle + "/node_modules"});
  add(busy, {busy + "/node_modules"});

  const auto out = analyze();
  ASSERT_EQ(out.projects.size(), 2u);
  // Added second but reported first, because "busy" sorts before "idle".
  EXPECT_EQ(out.projects[0].path, busy);
  const auto busy_f = out.projects[0].to_findings().at(0);
  EXPECT_TRUE(out.projects[0].artifacts[0].contains_git);
  // Being active wins over the inner .git: the finding keeps its active status and its usual tier
  // although contains_git is set.
  EXPECT_EQ(busy_f.status, Status::Active);
  EXPECT_EQ(busy_f.tier, Tier::RegenerableExpensive);

  const auto idle_f = out.projects[1].to_findings().at(0);
  // The project's own verdict stays removable. Only the finding for the folder is lowered to
  // review, and it loses its cleanup.
  EXPECT_EQ(out.projects[1].status, Status::Removable);
  EXPECT_EQ(idle_f.status, Status::Review);
  EXPECT_EQ(idle_f.tier, Tier::Review);
  EXPECT_EQ(idle_f.reason, "contains a git checkout (.git inside); it may hold local work");
  EXPECT_EQ(idle_f.cleanup, std::nullopt);
}

TEST_F(RepoAnalysisTest, NoActivityKnownMeansReview) {
  const auto repo = g_->init("fresh");
  g_->gitignore(repo, {".venv/"});
  t_.mkdir("fresh/.venv/lib");
  // A time of 0 is treated as no stamp. With no commit either, nothing is left to compute idle
  // days from.
  t_.set_mtime("fresh/.git/HEAD", 0);  // no index, no logs/HEAD: no stamp at all
  add(repo, {repo + "/.venv"});

  const auto out = analyze();
  ASSERT_EQ(out.projects.size(), 1u);
  EXPECT_EQ(out.projects[0].idle_days, std::nullopt);
  const auto f = out.projects[0].to_findings().at(0);
  EXPECT_EQ(f.status, Status::Review);
  EXPECT_EQ(f.reason, "no git activity found for the project");
  EXPECT_EQ(f.tier, Tier::RegenerableExpensive);
  EXPECT_EQ(f.cleanup, std::nullopt);
  EXPECT_EQ(f.last_activity, std::nullopt);
  EXPECT_TRUE(f.details.at("idle_days").is_null());
  EXPECT_EQ(git_calls_, 2u);  // no status check without a known activity
}

TEST_F(RepoAnalysisTest, SharedHardLinksCountOnceInPathOrder) {
  const auto a = idle_repo("a", 100, {"node_modules/"});
  const auto b = idle_repo("b", 100, {"node_modules/"});
  t_.write_sized("b/node_modules/shared.bin", 65536);
  t_.write_sized("b/node_modules/own.bin", 4096);
  t_.mkdir("a/node_modules");
  t_.hardlink("b/node_modules/shared.bin", "a/node_modules/shared.bin");
  // Registered in reverse on purpose: the shared file must be charged to the first path, not to
  // the first repository added.
  add(b, {b + "/node_modules"});
  add(a, {a + "/node_modules"});

  struct stat st;
  ASSERT_EQ(::lstat((b + "/node_modules/shared.bin").c_str(), &st), 0);
  // st_blocks counts units of 512 bytes, which gives the space used on disk rather than the file's
  // length.
  const auto shared = static_cast<std::uint64_t>(st.st_blocks) * 512;

  const auto out = analyze();
  ASSERT_EQ(out.projects.size(), 2u);
  EXPECT_EQ(out.projects[0].path, a);
  EXPECT_EQ(out.projects[0].artifacts[0].bytes, testing::du_bytes(a + "/node_modules"));
  // The shared blocks were already counted under "a", so "b" reports its disk usage without them.
  EXPECT_EQ(out.projects[1].artifacts[0].bytes, testing::du_bytes(b + "/node_modules") - shared);
}

TEST(ContainsRepo, AtOrBelowInPathOrder) {
  const worktree::PathSet checkouts = {"/r", "/r/dist/inner", "/s-x"};
  EXPECT_TRUE(contains_repo(checkouts, "/r/dist"));
  EXPECT_TRUE(contains_repo(checkouts, "/r"));
  EXPECT_FALSE(contains_repo(checkouts, "/r/build"));
  // "/s-x" starts with the text "/s" but is a sibling, so a plain prefix comparison would wrongly
  // match. "/r/build" is likewise false, since a checkout above the folder does not count.
  EXPECT_FALSE(contains_repo(checkouts, "/s"));
  EXPECT_TRUE(contains_repo(checkouts, "/s-x"));
}

TEST(ArtifactOf, NameAndExpense) {
  // Names are compared whole and with case: "Pods" is expensive while "pods" and "venvs" are not.
  for (const char* n : {"node_modules", "venv", ".venv", "Pods"}) EXPECT_TRUE(artifact(std::string("/p/") + n, 1, false).expensive);
  for (const char* n : {"target", "pods", "build", "venvs"}) EXPECT_FALSE(artifact(std::string("/p/") + n, 1, false).expensive);
  // The name is made valid UTF-8, with the stray byte replaced by U+FFFD. The root has no last
  // component, so its name is empty.
  EXPECT_EQ(artifact("/p/dist\xff", 1, false).name, "dist\xEF\xBF\xBD");
  EXPECT_EQ(artifact("/", 1, false).name, "");
}

TEST(ReporterTest, BuffersUntilAttachedThenPassesOn) {
  Reporter r;
  CountingProgress sink;
  r.tick();
  r.tick();
  r.attach(sink);
  r.tick();
  // The two ticks made before attaching arrive as a single call with 2, and the later tick passes
  // straight on as 1.
  EXPECT_EQ(sink.calls, (std::vector<std::uint64_t>{2, 1}));
  Reporter empty;
  CountingProgress other;
  empty.attach(other);
  // Attaching makes one call even when nothing was buffered, with an amount of 0.
  EXPECT_EQ(other.calls, (std::vector<std::uint64_t>{0}));
}

}  // namespace
}  // namespace sorvane::projects
