// `sorvane scan` run as a program on a fixture home: the text report, the
// JSON report, the progress events, warnings and the failure rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "fixture_git.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::ordered_json;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The scan's own time is the one part of the text that differs run to run.
std::string without_seconds(const std::string& text) {
  static const std::regex seconds(R"( in [0-9]+\.[0-9]s\. )");
  return std::regex_replace(text, seconds, " in N.Ns. ");
}

// A home with two idle projects holding ignored dependency and build folders,
// an npm cache, and git as the only tool on PATH.
class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
    home_ = tmp_.mkdir("home");
    bin_ = tmp_.mkdir("bin");
    tmp_.symlink(find_program("git"), "bin/git");
    GitFixture g(tmp_);
    for (const char* name : {"app", "lib"}) {
      const std::string rel = std::string("home/code/") + name;
      const std::string repo = g.init(rel);
      g.gitignore(repo, {"node_modules/", "dist/"});
      g.commit(repo, "README", "x", kOldDate);
      g.stamp_gitdir(repo + "/.git", kOldDate);
    }
    tmp_.write_sized("home/code/app/node_modules/pkg/index.js", 3'000'000);
    tmp_.write_sized("home/code/app/dist/app.js", 1'200'000);
    tmp_.write_sized("home/code/lib/node_modules/pkg/index.js", 2'000'000);
    tmp_.write_sized("home/.npm/_cacache/content/blob", 4'000'000);
  }

  RunOptions options(bool with_git = true) const {
    RunOptions o;
    o.env = isolated_env(home_);
    for (auto& e : o.env)
      if (e.rfind("PATH=", 0) == 0) e = "PATH=" + (with_git ? bin_ : tmp_.mkdir("empty-bin"));
    o.env.push_back("NO_COLOR=1");
    o.env.push_back("GIT_CONFIG_NOSYSTEM=1");
    o.cwd = tmp_.path();
    return o;
  }

  ProgramResult scan(std::vector<std::string> args, bool with_git = true) const {
    args.insert(args.begin(), "scan");
    return run_sorvane(args, options(with_git));
  }

  TempDir tmp_;
  std::string home_, bin_;
};

TEST_F(Scan, TextReportLineByLine) {
  const std::int64_t before = (std::time(nullptr) - kOldDate) / kDay;
  auto r = scan({});
  const std::int64_t idle = (std::time(nullptr) - kOldDate) / kDay;
  if (before != idle) GTEST_SKIP() << "the day changed during the scan";
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string d = std::to_string(idle) + "d";
  const std::string pad(d.size() - 4, ' ');  // the IDLE header is 4 wide
  const std::vector<std::string> expected = {
      "",
      "  2 projects untouched for 30+ days are holding 6.2 MB of dependencies and build output.",
      "",
      "    10.2 MB  reclaimable now         REMOVABLE items in every section",
      "     5.2 MB  regenerable             cheap to rebuild (build output, caches, merged worktrees)",
      "     5.0 MB  regenerable_expensive   costly to get back (dependencies to re-download)",
      "        0 B  review                  a human should look first",
      "    Tier totals cover every idle item; each byte is counted once.",
      "",
      "  ── Project build & dependency output  6.2 MB idle in 3 items of 3",
      "",
      "    STATUS     TIER      SIZE  " + pad + "IDLE  KIND          PATH",
      "  ~/code/app  4.2 MB · idle " + d,
      "    REMOVABLE  costly  3.0 MB  " + d + "  node_modules  node_modules",
      "    REMOVABLE  cheap   1.2 MB  " + d + "  dist          dist",
      "  ~/code/lib  2.0 MB · idle " + d,
      "    REMOVABLE  costly  2.0 MB  " + d + "  node_modules  node_modules",
  };
  auto got = lines_of(without_seconds(r.out));
  ASSERT_GE(got.size(), expected.size()) << r.out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;

  // The npm cache is the only machine-wide section.
  EXPECT_THAT(r.out, HasSubstr("\n  ── Package caches  4.0 MB idle in 1 item of 1\n"));
  EXPECT_THAT(r.out, HasSubstr("\n  STATUS     TIER      SIZE  IDLE  NAME       PATH\n"
                               "  REMOVABLE  cheap   4.0 MB    0d  npm cache  ~/.npm/_cacache\n"));
  EXPECT_THAT(without_seconds(r.out), ::testing::EndsWith("\n\n  Scanned 5 folders under ~ in N.Ns. Nothing was changed.\n"));
  // Not a terminal: no escape sequences and no tip line.
  EXPECT_THAT(r.out, Not(HasSubstr("\x1b[")));
  EXPECT_THAT(r.out, Not(HasSubstr("Tip:")));
}

TEST_F(Scan, NoSystemLeavesOnlyProjectSections) {
  auto r = scan({"--no-system", "--top", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Project build & dependency output"));
  EXPECT_THAT(r.out, HasSubstr("  ~/code/app  4.2 MB"));
  EXPECT_THAT(r.out, Not(HasSubstr("~/code/lib")));
  EXPECT_THAT(r.out, HasSubstr("  … 1 more (use --top N)\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("Package caches")));
  EXPECT_THAT(r.out, HasSubstr("\n    6.2 MB  reclaimable now "));
}

TEST_F(Scan, WorktreeSectionOnlyWhenTheScanFoundWorktrees) {
  auto r = scan({"--no-system"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("Git worktrees")));

  GitFixture g(tmp_);
  g.add_worktree(home_ + "/code/app", "home/code/app-feature", "feature");
  r = scan({"--no-system"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\n  ── Git worktrees  0 B idle in 0 items of 1\n"));
  EXPECT_LT(r.out.find("Git worktrees"), r.out.find("Project build & dependency output"));
}

TEST_F(Scan, JsonReport) {
  auto r = scan({"--json", "--days", "45", home_ + "/code"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_NE(r.out[r.out.size() - 2], '\n');
  EXPECT_THAT(r.out, HasSubstr("\n  \"schema_version\": 1,\n"));  // two-space indentation

  auto doc = Json::parse(r.out);
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "tool_version", "scanned_roots", "dormant_after_days",
                                            "summary", "findings", "stale_metadata", "skipped"}));
  EXPECT_EQ(doc["tool_version"], "0.4.1");
  EXPECT_EQ(doc["dormant_after_days"], 45);
  ASSERT_EQ(doc["scanned_roots"].size(), 1u);
  EXPECT_THAT(doc["scanned_roots"][0].get<std::string>(), ::testing::EndsWith("/home/code"));

  // Artifacts first (largest first within the detector), then the npm cache.
  std::vector<std::string> kinds;
  for (const auto& f : doc["findings"]) kinds.push_back(f["category"].get<std::string>() + ":" + f["kind"].get<std::string>());
  EXPECT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds.back(), "package_caches:npm-cache");
  for (std::size_t i = 0; i + 1 < kinds.size(); ++i) EXPECT_THAT(kinds[i], ::testing::StartsWith("artifacts:"));
  EXPECT_GT(doc["summary"]["reclaimable_bytes"].get<std::uint64_t>(), 10'000'000u);
  EXPECT_EQ(doc["skipped"], Json::parse(R"({"permission_denied":0,"other_errors":0,"missing_roots":[]})"));
}

// --skip is a global option installed before the command runs: the skipped
// project and everything below it is left out, the other one is kept, and a
// skip path given through a symbolic link counts as the folder it names.
TEST_F(Scan, SkipLeavesAFolderOut) {
  tmp_.symlink(home_ + "/code/lib", "lib-link");
  for (const std::string& skip : {home_ + "/code/lib", tmp_ / "lib-link"}) {
    SCOPED_TRACE(skip);
    auto r = run_sorvane({"--skip", skip, "scan", "--json", "--no-system", home_ + "/code"}, options());
    ASSERT_EQ(r.status, 0) << r.err;
    const Json doc = Json::parse(r.out);
    std::vector<std::string> paths;
    for (const auto& f : doc["findings"]) paths.push_back(f["path"].get<std::string>());
    EXPECT_THAT(paths, ::testing::Contains(::testing::EndsWith("/code/app/node_modules")));
    EXPECT_THAT(paths, ::testing::Each(Not(HasSubstr("/code/lib/"))));
  }
}

TEST_F(Scan, JsonProgressEvents) {
  auto r = run_sorvane({"--progress", "json", "scan", "--json"}, options());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> detectors;
  bool walk_started = false;
  for (const auto& line : lines_of(r.err)) {
    auto event = nlohmann::json::parse(line);  // keys sorted
    EXPECT_EQ(event.dump(), line) << "not compact with sorted keys";
    EXPECT_EQ(event["type"], "progress");
    if (event["event"] == "phase_start" && event["phase"] == "walk") walk_started = true;
    if (event["event"] == "detector") {
      detectors.push_back(event["id"]);
      EXPECT_TRUE(event["error"].is_null()) << line;
    }
  }
  EXPECT_TRUE(walk_started);
  std::sort(detectors.begin(), detectors.end());
  const std::vector<std::string> all = {
      "android-avd", "android-system-images", "artifacts", "bun",   "cargo",     "cocoapods", "conda",
      "cursor",      "docker",                "go",        "gradle", "homebrew", "huggingface", "jetbrains",
      "lmstudio",    "maven",                 "npm",       "ollama", "orbstack", "pip",       "pnpm",
      "torch",       "uv",                    "vscode",    "whisper", "worktrees", "yarn"};
  EXPECT_EQ(detectors, all);

  r = run_sorvane({"--progress", "json", "scan", "--json", "--no-system"}, options());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> ids;
  for (const auto& line : lines_of(r.err)) {
    auto event = nlohmann::json::parse(line);
    if (event["event"] == "detector") ids.push_back(event["id"]);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"artifacts", "worktrees"}));
}

TEST_F(Scan, GitMissingFailsWithTheJsonErrorDocument) {
  auto r = scan({"--json"}, /*with_git=*/false);
  EXPECT_EQ(r.status, 1);
  auto doc = Json::parse(r.out);
  EXPECT_EQ(doc["error"]["code"], "git_unavailable");
  EXPECT_THAT(doc["error"]["message"].get<std::string>(), HasSubstr("could not run `git`"));
  EXPECT_EQ(doc["schema_version"], 1);

  r = scan({}, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("error: could not run `git`"));
}

TEST_F(Scan, RootsThatAreNotFolders) {
  const std::string file = tmp_.write("home/notes.txt", "x");
  auto r = scan({"--json", file, home_ + "/code", tmp_ / "missing"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "warning: skipping " + file + " (not a folder)\nwarning: skipping " + (tmp_ / "missing") +
                       " (not a folder)\n");
  auto doc = Json::parse(r.out);
  EXPECT_EQ(doc["skipped"]["missing_roots"].size(), 2u);

  r = run_sorvane({"--progress", "json", "scan", "--json", "--no-system", file}, options());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Json::parse(r.out)["error"]["code"], "no_valid_roots");
}

TEST_F(Scan, ProfileGoesToStderrBesideTheJsonReport) {
  auto profiled = run_sorvane({"--profile", "scan", "--json", "--no-system"}, options());
  ASSERT_EQ(profiled.status, 0);
  EXPECT_TRUE(Json::accept(profiled.out));
  auto lines = lines_of(profiled.err);
  ASSERT_EQ(lines.size(), 3u) << profiled.err;
  EXPECT_THAT(lines[0], ::testing::StartsWith("profile walk "));
  EXPECT_THAT(lines[1], ::testing::MatchesRegex("        detectors \\(concurrent\\): worktrees [0-9.]+s · artifacts [0-9.]+s"));
  EXPECT_THAT(lines[2], ::testing::StartsWith("        5 folders · 2 repos · 0 worktrees · "));
}

}  // namespace
}  // namespace sorvane::testing
