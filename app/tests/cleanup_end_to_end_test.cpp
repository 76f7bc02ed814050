// The desktop's cleanup and undo against the real `sorvane` on a fixture
// home: a scan, a reclaim into the freedesktop.org Trash, its undo, and the
// undo of a cleanup made in a terminal, with `trash-list` as the outside
// witness that the Trash entries and their descriptions come and go.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/fake_sorvane.h"
#include "cli/scan_flow.h"
#include "fake_shell.h"
#include "fixture_git.h"
#include "history/list_actions.h"
#include "program.h"
#include "reclaim/run_reclaim.h"
#include "state/actions.h"
#include "state/last_scan.h"
#include "undo/undo.h"

namespace sorvane::app {
namespace {

using nlohmann::json;
using sorvane::testing::GitFixture;
using sorvane::testing::kOldDate;
using sorvane::testing::TempDir;
namespace stdfs = std::filesystem;

// Gives each test its own home, data folder and app state, with the real program as the known CLI.
// Members are built from top to bottom and rely on it: `dir` holds the folders, `env` needs
// `home`, and `desktop_trash` must follow `env`, which points SORVANE_TRASH_DIR at a folder of its
// own. With the variable unset again, a reclaim goes to the home Trash that the tests inspect.
class CleanupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test starts half prepared.
    if (sorvane::testing::program_path().empty()) GTEST_SKIP() << "SORVANE_TEST_BIN not set";
    if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
    std::lock_guard lock(state.cli_mu);
    // Filled in by hand, so the tests need no lookup; the version "x" is only a label. The two
    // flags say that the program takes --progress and --skip.
    state.cli = state::CliLocation{sorvane::testing::program_path(), "x", true, true, "env"};
    state.settings.roots = {home + "/code"};
  }

  // An idle project whose ignored `dist` folder the scan offers.
  std::string idle_project(const std::string& name) {
    const std::string repo = git.repo_with_commit("home/code/" + name);
    git.commit(repo, ".gitignore", "dist/\n");
    dir.write_sized("home/code/" + name + "/dist/bundle.js", 40'000);
    // Stamped last, because a commit writes new files under .git and would make the project look
    // recently used.
    git.stamp_gitdir(repo + "/.git", kOldDate);
    return repo;
  }

  // The paths `trash-list` shows for the home Trash; none when it is missing.
  std::optional<std::string> trash_list() {
    const std::string program = sorvane::testing::find_program("trash-list");
    // No value means that the tool is not installed. Callers then leave out this witness and rely
    // on their checks of the files alone.
    if (program.empty()) return std::nullopt;
    sorvane::testing::RunOptions opts;
    opts.env = terminal_env();
    const auto r = sorvane::testing::run_program(program, {}, opts);
    return r.out;
  }

  // A terminal's environment: no actor, and the desktop Trash.
  std::vector<std::string> terminal_env() {
    auto env = sorvane::testing::isolated_env(home);
    // An entry of this name would send the trashed folder somewhere other than the Trash that
    // list_actions and `trash-list` are asked about.
    std::erase_if(env, [](const std::string& v) { return v.starts_with("SORVANE_TRASH_DIR="); });
    return env;
  }

  // Searches the last scan as stored on disk, not the bundle a test holds. That way it also shows
  // that a reclaim takes the finding out of the stored scan and an undo puts it back.
  std::optional<std::string> finding_id(const std::string& path) {
    const auto bundle = state::read_last_scan(data);
    if (!bundle) return std::nullopt;
    for (const json& f : (*bundle)["report"]["findings"])
      if (f.value("path", "") == path) return f["id"].get<std::string>();
    return std::nullopt;
  }

  TempDir dir;
  std::string home = dir.mkdir("home");
  app::testing::IsolatedDesktopEnv env{home};
  sorvane::testing::ScopedEnv desktop_trash{"SORVANE_TRASH_DIR", std::nullopt};
  std::string data = dir.mkdir("data");
  GitFixture git{dir};
  FakeShell shell;
  state::AppState state{data, home, state::default_settings(), false};
};

TEST_F(CleanupEndToEnd, ReclaimThenUndoThroughTheDesktopTrash) {
  const std::string repo = idle_project("app");
  const std::string dist = repo + "/dist";
  auto bundle = cli::run_scan(shell, state);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  const auto id = finding_id(dist);
  ASSERT_TRUE(id) << (*bundle)["report"].dump(2);

  auto record = reclaim::run_reclaim(shell, state, {{*id}, {"artifacts"}, true, false});
  ASSERT_TRUE(record.ok()) << record.error();
  // Asserted rather than expected, because the lines below index the list; the same goes for
  // `trashed` and its optional location.
  ASSERT_EQ(record->items.size(), 1u);
  const state::ActionItem& item = record->items[0];
  EXPECT_EQ(item.outcome, "done") << item.message;
  ASSERT_EQ(item.trashed.size(), 1u);
  ASSERT_TRUE(item.trashed[0].location);
  const std::string location = *item.trashed[0].location;
  EXPECT_TRUE(location.starts_with(home + "/.local/share/Trash/files/")) << location;
  EXPECT_FALSE(stdfs::exists(dist));
  EXPECT_FALSE(finding_id(dist));
  // The record handed to the caller must equal the one on disk, as the undo below is given nothing
  // but its id.
  EXPECT_EQ(state::read_actions(data), std::vector<state::ActionRecord>{*record});
  if (auto listed = trash_list()) {
    EXPECT_NE(listed->find(dist), std::string::npos) << *listed;
  }

  auto report = undo::undo(shell, state, record->id);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->restored, 1u);
  EXPECT_EQ(report->restored_ids, std::vector<std::string>{*id});
  EXPECT_TRUE(report->problems.empty());
  EXPECT_TRUE(stdfs::exists(dist + "/bundle.js"));
  EXPECT_FALSE(stdfs::exists(location));
  // The Trash keeps two entries under one name: files/dist belongs to info/dist.trashinfo. The
  // name comes from the location because a clash in the Trash can make it differ from the folder's
  // own.
  const std::string name = location.substr(location.rfind('/') + 1);
  EXPECT_FALSE(stdfs::exists(home + "/.local/share/Trash/info/" + name + ".trashinfo"));
  if (auto listed = trash_list()) {
    EXPECT_EQ(listed->find(dist), std::string::npos) << *listed;
  }
  EXPECT_TRUE(state::read_actions(data)[0].undone_at);
  EXPECT_EQ(finding_id(dist), id);

  // The undone record stays in the list with its `undone_at` set, and a second undo is refused
  // instead of moving anything again.
  auto again = undo::undo(shell, state, record->id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "already undone");
}

TEST_F(CleanupEndToEnd, TerminalCleanupShowsAsExternalAndComesBack) {
  const std::string repo = idle_project("tool");
  sorvane::testing::RunOptions opts;
  opts.env = terminal_env();
  opts.cwd = "/";
  // Started directly and not through run_cli, which would put SORVANE_ACTOR=app into the
  // environment and so mark the cleanup as the app's own.
  const auto r = sorvane::testing::run_program(
      sorvane::testing::program_path(),
      {"clean", home + "/code", "--artifacts", "--only", repo + "/dist", "--yes", "--json"}, opts);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Without this the later check would prove little: a folder that was never removed would look
  // restored.
  ASSERT_FALSE(stdfs::exists(repo + "/dist"));

  auto records = history::list_actions(home, data);
  ASSERT_EQ(records.size(), 1u);
  // A copy, since `records` is assigned anew below while the id is still needed.
  const state::ActionRecord ext = records[0];
  EXPECT_TRUE(ext.id.starts_with("ext:") && ext.id.ends_with(":terminal")) << ext.id;
  EXPECT_EQ(ext.trigger, "external");

  auto report = undo::undo(shell, state, ext.id);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->restored, 1u);
  // The streamed part is evaluated only when the expectation fails, that is when there is a first
  // problem to print.
  EXPECT_TRUE(report->problems.empty()) << report->problems[0];
  EXPECT_TRUE(stdfs::exists(repo + "/dist/bundle.js"));
  if (auto listed = trash_list()) {
    EXPECT_EQ(listed->find(repo + "/dist"), std::string::npos) << *listed;
  }
  // Read again from disk: there is still one record, now marked as undone, so the undo adds no
  // entry of its own.
  records = history::list_actions(home, data);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].undone_at);
  EXPECT_EQ(undo::undo(shell, state, ext.id).error(), "already undone");
}

}  // namespace
}  // namespace sorvane::app
