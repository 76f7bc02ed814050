/*
 * Checks that the options of one run stay inside that run, and that a failing detector comes back
 * as an error value. The first test builds RunContext directly, while the other two go through
 * scan::run and clean::run with settings from quiet(). Those two work on temporary folders and
 * point HOME at a temporary place for the length of the test, so the environment objects must
 * outlive the calls.
 */
#include "commands/run_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/clean.h"
#include "commands/scan.h"
#include "fixture.h"
#include "fixture_git.h"
#include "process_watch.h"

namespace sorvane::cli::commands {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using sorvane::testing::GitFixture;
using sorvane::testing::ScopedEnv;
using sorvane::testing::TempDir;

// Turns off colour and progress so that the returned text can be searched as plain text. Without
// an argument nothing is skipped.
GlobalArgs quiet(std::vector<std::string> skip = {}) {
  GlobalArgs g;
  g.no_color = true;
  g.progress = ProgressMode::Off;
  g.skip = std::move(skip);
  return g;
}

// Each run reads its own --skip list: nothing is kept from an earlier run.
TEST(RunContext, SkipPathsBelongToTheRun) {
  const RunContext first(quiet({"/nonexistent/a", "rel"}), std::string("/home/u"), {});
  // Built while the first context is still alive, so a list shared between runs would show up as a
  // change in the first one. The paths are kept as given: a missing folder is not dropped and
  // "rel" is not made absolute.
  const RunContext second(quiet({"/other"}), std::string("/home/u"), {});
  EXPECT_EQ(first.skip_paths, (std::vector<std::string>{"/nonexistent/a", "rel"}));
  EXPECT_EQ(first.scan.skip_paths, first.skip_paths);
  EXPECT_EQ(second.scan.skip_paths, std::vector<std::string>{"/other"});
  EXPECT_FALSE(second.stop.load());
}

TEST(RunContext, TwoScansInOneProcessSkipDifferentFolders) {
  if (!GitFixture::available()) GTEST_SKIP() << "git not on PATH";
  TempDir t;
  GitFixture g(t);
  g.isolate_process_env();
  const ScopedEnv home("HOME", g.home());
  for (const char* name : {"a", "b"}) {
    const std::string repo = g.repo_with_commit(name);
    // The ignore rule is committed before the folder is filled, so node_modules is git-ignored and
    // untracked, which is what makes it a candidate for the report.
    g.commit(repo, ".gitignore", "node_modules/\n");
    t.write(std::string(name) + "/node_modules/x/f", "data");
  }
  ScanCmdArgs args;
  args.no_system = true;
  args.scan.json = true;
  args.scan.roots = {t / "a", t / "b"};

  // Both runs use the same arguments and the same tree; only the skip list differs. The second run
  // must find a/node_modules again although the first one skipped it.
  const auto skip_a = scan::run(args, quiet({t / "a"}));
  const auto skip_b = scan::run(args, quiet({t / "b"}));
  ASSERT_TRUE(skip_a.ok()) << skip_a.error().text();
  ASSERT_TRUE(skip_b.ok()) << skip_b.error().text();
  EXPECT_THAT(*skip_a, Not(HasSubstr(t / "a/node_modules")));
  EXPECT_THAT(*skip_a, HasSubstr(t / "b/node_modules"));
  EXPECT_THAT(*skip_b, HasSubstr(t / "a/node_modules"));
  EXPECT_THAT(*skip_b, Not(HasSubstr(t / "b/node_modules")));
}

// Raises a C++ exception instead of returning an error Result, so the caller has to turn it into
// an error itself.
class Throws : public Detector {
 public:
  std::string_view id() const override { return "throws"; }
  Category category() const override { return Category::PackageCaches; }
  Result<std::vector<Finding>> scan(const ScanContext&) const override { throw std::runtime_error("boom"); }
};

// A detector that throws fails `clean` with an internal error; it never ends
// the process.
TEST(RunContext, CleanSurvivesAThrowingDetector) {
  TempDir t;
  const ScopedEnv home("HOME", t.path());
  const ScopedEnv state("XDG_STATE_HOME", t / "state");
  const ScopedEnv trash("SORVANE_TRASH_DIR", t / "trash");
  CleanArgs args;
  args.caches = true;
  clean::Detectors source;
  // Replaces the system detectors with the throwing one alone. The list owns its detectors through
  // unique_ptr and cannot be copied, so the function builds a new list on each call.
  source.system = [] {
    DetectorList list;
    list.push_back(std::make_unique<Throws>());
    return list;
  };
  const auto got = clean::run(args, quiet(), source);
  ASSERT_FALSE(got.ok());
  // The exception's own text, "boom", must survive into the error message.
  EXPECT_THAT(got.error().text(), HasSubstr("a detector stopped unexpectedly: boom"));
}

}  // namespace
}  // namespace sorvane::cli::commands
