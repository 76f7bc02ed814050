// Folders whose names are not UTF-8, end to end: the scan labels them by
// their real bytes, `clean` moves an idle project's ignored folder to the
// home Trash, where the system's own Trash tools find it, and removes the
// worktree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "fixture_git.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Two bytes that can never start or continue valid UTF-8.
constexpr std::string_view kBad = "\xff\xfe";

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// Every entry below `root` last changed at `secs`: idle, as the scan judges it.
void backdate_tree(const std::string& root, std::int64_t secs) {
  static std::int64_t when = 0;
  when = secs;
  ::nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int, FTW*) {
        const timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
        ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
        return 0;
      },
      32, FTW_PHYS | FTW_DEPTH);
}

const Json* finding_of(const Json& report, std::string_view category) {
  for (const Json& f : report["findings"])
    if (f["category"] == category) return &f;
  return nullptr;
}

TEST(RawPaths, NonUtf8ProjectAndWorktreeAreLabelledAndCleaned) {
  if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
  TempDir tmp;
  const std::string home = tmp.mkdir("home");
  GitFixture git(tmp);
  const std::string project_rel = "home/code/bad" + std::string(kBad) + "name";
  const std::string repo = git.repo_with_commit(project_rel);
  git.commit(repo, ".gitignore", "target/\n");
  tmp.write_sized(project_rel + "/target/debug/app", 60'000);
  // A clean worktree on a branch already merged into main: removable, unless
  // its folder name is misread and the repository taken for gone.
  const std::string app = git.repo_with_commit("home/code/app");
  const std::string wt = git.add_worktree(app, "home/wt/feat" + std::string(kBad), "feature");
  for (const auto& dir : {repo, app, wt}) backdate_tree(dir, kOldDate);
  backdate_tree(git.gitdir_of(wt), kOldDate);

  // The home Trash: no test override, so trash-list reads the same folder.
  std::vector<std::string> env;
  for (auto& v : isolated_env(home))
    if (v.rfind("SORVANE_TRASH_DIR=", 0) != 0) env.push_back(v);
  RunOptions o;
  o.env = env;

  auto scan = run_sorvane({"scan", "--json", "--no-gh", home + "/code", home + "/wt"}, o);
  ASSERT_EQ(scan.status, 0) << scan.err;
  const Json report = Json::parse(scan.out);
  const Json* artifact = finding_of(report, "artifacts");
  ASSERT_NE(artifact, nullptr) << report.dump(2);
  EXPECT_EQ(artifact->at("status"), "REMOVABLE") << artifact->dump(2);
  EXPECT_EQ(artifact->at("details")["project"], home + "/code/bad\uFFFD\uFFFDname") << "the JSON keeps lossy text";
  const Json* worktree = finding_of(report, "worktrees");
  ASSERT_NE(worktree, nullptr) << report.dump(2);
  EXPECT_EQ(worktree->at("status"), "REMOVABLE") << worktree->dump(2);
  EXPECT_EQ(worktree->at("reason"), "clean, merged into main");

  auto clean = run_sorvane({"clean", "--artifacts", "--yes", "--json", home + "/code"}, o);
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  const Json doc = Json::parse(clean.out);
  ASSERT_EQ(doc["items"].size(), 1u) << doc.dump(2);
  EXPECT_EQ(doc["items"][0]["result"]["outcome"], "done") << doc.dump(2);
  EXPECT_FALSE(exists(repo + "/target"));
  EXPECT_TRUE(exists(home + "/.local/share/Trash/files/target/debug/app"));

  auto removed = run_sorvane({"clean", "--worktrees", "--yes", "--json", "--no-gh", home + "/wt"}, o);
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  const Json removal = Json::parse(removed.out);
  ASSERT_EQ(removal["items"].size(), 1u) << removal.dump(2);
  EXPECT_EQ(removal["items"][0]["result"]["outcome"], "done") << removal.dump(2);
  EXPECT_FALSE(exists(wt));

  auto listed = run_program("/usr/bin/trash-list", {}, o);
  if (listed.status == 127) GTEST_SKIP() << "trash-list is not installed";
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("/target\n"));
  EXPECT_THAT(listed.out, HasSubstr(home + "/code/bad"));
}

}  // namespace
}  // namespace sorvane::testing
