// What a scan does when its surroundings misbehave: tools and git that hang,
// an interrupt while they do, named pipes where files are read, folder names
// made to drive the terminal, and a CPU affinity narrower than the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "fixture_git.h"
#include "process_watch.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The first byte `cat -v` would show as a control character, or none. A
// newline ends a line; anything else below 0x20, DEL and the C1 controls
// (as UTF-8) count.
std::optional<std::size_t> control_byte(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return i;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return i;
  }
  return std::nullopt;
}

// An idle project with a worktree. git on PATH is a wrapper around the real
// one and docker a stand-in; files in the temporary folder make either hang,
// and every process they start while hanging writes its id to `pids`.
class ScanSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
    home_ = tmp_.mkdir("home");
    bin_ = tmp_.mkdir("bin");
    GitFixture g(tmp_);
    repo_ = g.init("home/code/app");
    g.gitignore(repo_, {"node_modules/"});
    g.commit(repo_, "README", "x", kOldDate);
    g.stamp_gitdir(repo_ + "/.git", kOldDate);
    tmp_.write_sized("home/code/app/node_modules/pkg/index.js", 100'000);
    worktree_ = g.add_worktree(repo_, "home/code/app-feature", "feature");

    const std::string sleep = find_program("sleep");
    const std::string hang = "echo $$ >> '" + pids() + "'; " + sleep + " 60 & echo $! >> '" + pids() + "'; wait";
    tmp_.script("bin/git", "if [ \"$1\" = --version ] && [ -e '" + (tmp_ / "hang-version") + "' ]; then " + hang +
                               "; fi\n"
                               "if [ \"$5\" = '" + worktree_ + "' ]; then echo >> '" + (tmp_ / "worktree-calls") +
                               "'; [ -e '" + (tmp_ / "hang-worktree") + "' ] && { " + hang + "; }; fi\n"
                               "exec " + find_program("git") + " \"$@\"");
    tmp_.script("bin/docker", "[ -e '" + (tmp_ / "hang-docker") + "' ] && { " + hang + "; }\nexit 1");
  }

  std::string pids() const { return tmp_ / "pids"; }

  std::vector<pid_t> recorded() const {
    std::vector<pid_t> out;
    std::istringstream in(read_file(pids()));
    for (pid_t p; in >> p;) out.push_back(p);
    return out;
  }

  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    auto e = isolated_env(home_);
    for (auto& v : e)
      if (v.rfind("PATH=", 0) == 0) v = "PATH=" + bin_;
    e.push_back("NO_COLOR=1");
    e.push_back("GIT_CONFIG_NOSYSTEM=1");
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  }

  ProgramResult sorvane(const std::vector<std::string>& args, std::vector<std::string> extra = {}) const {
    RunOptions o;
    o.env = env(std::move(extra));
    o.cwd = tmp_.path();
    return run_sorvane(args, o);
  }

  void expect_all_gone() const {
    for (pid_t p : recorded()) EXPECT_TRUE(process_gone(p)) << "process " << p << " outlived the scan";
  }

  TempDir tmp_;
  std::string home_, bin_, repo_, worktree_;
};

// Ctrl-C, a plain kill and a hang-up of the terminal all end the scan with
// everything it started, and the status names the signal.
class ScanSafetyEnding : public ScanSafety, public ::testing::WithParamInterface<int> {};

TEST_P(ScanSafetyEnding, EndsEveryToolAndGitItStarted) {
  tmp_.write("hang-docker");
  tmp_.write("hang-worktree");
  // Long limits: only the signal may end them.
  Background p({"scan"}, env({"SORVANE_TOOL_TIMEOUT_MS=60000"}), tmp_.path());
  // docker and git in the worktree are both hanging, each with a child.
  ASSERT_TRUE(eventually([&] { return recorded().size() >= 4; })) << read_file(p.err);
  ASSERT_EQ(::kill(p.pid, GetParam()), 0);
  EXPECT_EQ(p.wait(), 128 + GetParam());
  expect_all_gone();
}

INSTANTIATE_TEST_SUITE_P(Signals, ScanSafetyEnding, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(ScanSafety, AGitThatDoesNotAnswerItsVersionFailsTheScanWithTheReason) {
  tmp_.write("hang-version");
  const auto r = sorvane({"scan", "--no-system"}, {"SORVANE_TEST_GIT_TIMEOUT_MS=1500"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("error: could not run `git`: `git --version` did not finish within the time limit"));
  EXPECT_FALSE(recorded().empty());
  expect_all_gone();
}

TEST_F(ScanSafety, AWorktreeThatHangsGitCostsOneLimitAndOneWarning) {
  tmp_.write("hang-worktree");
  const auto r = sorvane({"scan", "--no-system"}, {"SORVANE_TEST_GIT_TIMEOUT_MS=1500"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "warning: git did not finish in time in ~/code/app-feature;"), 1u) << r.err;
  EXPECT_EQ(count_of(read_file(tmp_ / "worktree-calls"), "\n"), 1u) << "git was started there once only";
  // The rest of the scan is there.
  EXPECT_THAT(r.out, HasSubstr("~/code/app"));
  expect_all_gone();

  // The worktrees command warns the same way.
  const auto w = sorvane({"worktrees"}, {"SORVANE_TEST_GIT_TIMEOUT_MS=1500"});
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(count_of(w.err, "warning: git did not finish in time in ~/code/app-feature;"), 1u) << w.err;
  expect_all_gone();
}

TEST_F(ScanSafety, NamedPipesWhereFilesAreReadAreSkipped) {
  ASSERT_EQ(::mkfifo((home_ + "/.npmrc").c_str(), 0600), 0);
  GitFixture g(tmp_);
  const std::string other = g.add_worktree(repo_, "home/code/app-other", "other");
  // The worktree's record points back at it through a gitdir file.
  const std::string record = g.gitdir_of(worktree_) + "/gitdir";
  ASSERT_EQ(::unlink(record.c_str()), 0);
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  // And the second worktree's own .git pointer is one.
  ASSERT_EQ(::unlink((other + "/.git").c_str()), 0);
  ASSERT_EQ(::mkfifo((other + "/.git").c_str(), 0600), 0);
  tmp_.write_sized("home/.npm/_cacache/content/blob", 10'000);

  // git itself may also open the pipe; the limit ends that.
  const auto r = sorvane({"scan"}, {"SORVANE_TEST_GIT_TIMEOUT_MS=3000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("npm cache"));
}

TEST_F(ScanSafety, ControlBytesInNamesAreShownEscapedAndKeptInJson) {
  const std::string name = "evil\x1b]0;owned\a\x1b[2J\rProceed\nname\xc2\x9b";
  GitFixture g(tmp_);
  const std::string repo = g.init("home/code/" + name);
  g.gitignore(repo, {"node_modules/"});
  g.commit(repo, "README", "x", kOldDate);
  g.stamp_gitdir(repo + "/.git", kOldDate);
  tmp_.write_sized("home/code/" + name + "/node_modules/pkg/index.js", 100'000);
  const std::string shown = "evil\\x1b]0;owned\\x07\\x1b[2J\\rProceed\\nname\\u009b";

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan", "--no-system"}, {"clean", "--artifacts", "--tier", "regenerable_expensive"}, {"worktrees"}}) {
    SCOPED_TRACE(args[0]);
    const auto r = sorvane(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto at = control_byte(r.out);
    EXPECT_FALSE(at) << "control byte at " << at.value_or(0) << " in:\n" << r.out;
    if (args[0] != "worktrees") {
      EXPECT_THAT(r.out, HasSubstr(shown));
    }
  }

  const Json report = Json::parse(sorvane({"scan", "--no-system", "--json"}).out);
  const auto& findings = report["findings"];
  EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [&](const Json& f) {
    return f["path"].get<std::string>() == home_ + "/code/" + name + "/node_modules";
  }));
}

TEST_F(ScanSafety, TheGitPoolCountsOnlyTheCpusTheProcessMayUse) {
  cpu_set_t mine;
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  if (!CPU_ISSET(0, &mine) || !CPU_ISSET(1, &mine)) GTEST_SKIP() << "CPUs 0 and 1 are not both available";
  const std::string taskset = find_program("taskset");
  if (taskset.empty()) GTEST_SKIP() << "taskset is not installed";
  RunOptions o;
  o.env = env();
  o.cwd = tmp_.path();
  const auto r = run_program(taskset, {"-c", "0,1", program_path(), "scan", "--no-system", "--profile"}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr(" git calls on 2 threads "));
}

}  // namespace
}  // namespace sorvane::testing
