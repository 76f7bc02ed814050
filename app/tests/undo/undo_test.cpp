/*
 * Runs the undo of a cleanup against real files in a temporary folder. Each test lays down Trash
 * entries and a record that names them, either a line of the application's own actions.jsonl or
 * lines of the program's action log, then calls undo and compares the report, the files, the saved
 * last scan, the marks in the history and the events sent. The fixtures build on each other: the
 * base one makes entries and own records, one derived from it strips a worktree through a reclaim
 * first, and another writes the program's log. Time is fixed at 5000, so a mark can be compared
 * exactly. Many tests call undo twice, because a retry must finish what is left without counting
 * anything a second time.
 */
#include "undo/undo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../cli/fake_sorvane.h"
#include "base/fs_meta.h"
#include "base/paths.h"
#include "base/percent_encode.h"
#include "cli/busy.h"
#include "commands/reclaim.h"
#include "reclaim/run_reclaim.h"
#include "fake_shell.h"
#include "state/actions.h"
#include "history/list_actions.h"
#include "state/last_scan.h"

namespace sorvane::app::undo {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;
using Names = std::vector<std::string>;
namespace stdfs = std::filesystem;

// Base fixture with a home, a data folder and an application state inside one temporary folder.
// Trash, project and data share that folder, so an entry can go back with a plain rename.
class UndoTest : public ::testing::Test {
 protected:
  // The names of the events sent so far, in order and with repeats, so a test can check the
  // sequence as well as the presence.
  Names event_names() {
    Names names;
    for (const auto& e : shell.events()) names.push_back(e.event);
    return names;
  }
  // A Trash entry for `name` whose original was below the project folder,
  // with the identity the program reads right after its move.
  state::Trashed trashed(const std::string& name) {
    // The file's content is its own name, which lets a test tell later which entry arrived at
    // proj/<name>. The file is written straight into the Trash; nothing ever stood at the original
    // path.
    const std::string location = dir.write("home/.local/share/Trash/files/" + name, name);
    dir.write("home/.local/share/Trash/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + percent_encode_path(dir / ("proj/" + name)) + "\n");
    // The identity is read from the Trash location once the file is there. A rename within one
    // filesystem keeps device and inode, so the same identity still fits after the entry is moved
    // back.
    return {dir / ("proj/" + name), location, fs::entry_identity(location), std::nullopt};
  }
  // The entry as the program's clean document and log write it.
  static json cli_entry(const state::Trashed& t) {
    // Needs an entry with a location, since the optional is dereferenced unchecked. An entry
    // without identity yields just the two paths, which is how the tests imitate lines of an older
    // version.
    json e = {{"original", t.original}, {"location", *t.location}};
    if (t.identity) {
      e["device"] = t.identity->device;
      e["inode"] = t.identity->inode;
      if (t.identity->birth_ns) e["birth_ns"] = *t.identity->birth_ns;
    }
    return e;
  }
  // Moves an entry back as any Trash tool does: the item, then its description.
  void put_back(const state::Trashed& t) {
    // The original's parent folder must exist already, as rename doesn't create it; fresh_case
    // makes proj for the tests that call this.
    stdfs::rename(*t.location, t.original);
    stdfs::remove(dir / ("home/.local/share/Trash/info/" + std::string(file_name(*t.location)) + ".trashinfo"));
  }
  // Empty Trash, for one entry.
  void empty(const state::Trashed& t) {
    sorvane::testing::remove_tree(*t.location);
    stdfs::remove(dir / ("home/.local/share/Trash/info/" + std::string(file_name(*t.location)) + ".trashinfo"));
  }
  // Builds a finished record in which each item freed 10 bytes and has a finding of the same size,
  // so two items give a record of 20. An item paired with nullopt counts as done but lists no
  // Trash entry.
  state::ActionRecord own_record(std::string id, std::vector<std::pair<std::string, std::optional<state::Trashed>>> items) {
    state::ActionRecord r;
    r.id = std::move(id);
    r.ts = 1000;
    r.trigger = "manual";
    for (auto& [item_id, entry] : items) {
      state::ActionItem i;
      i.id = item_id;
      i.outcome = "done";
      i.freed_bytes = 10;
      if (entry) i.trashed.push_back(*entry);
      r.freed_bytes += 10;
      r.items.push_back(std::move(i));
      // The finding is what an undo can put back into the last scan, so its id has to equal the
      // item's.
      r.findings.push_back(json{{"id", item_id}, {"size_bytes", 10}});
    }
    return r;
  }
  // The exact text of one history line, newline included, so tests can compare the whole file byte
  // for byte.
  static std::string line(const state::ActionRecord& r) { return commands::action_reply_json(r) + "\n"; }
  std::string actions_file() const { return sorvane::testing::read_file(data + "/actions.jsonl"); }
  // Runs the undo with a clock that answers 5000. That differs from the 1000 a record starts with,
  // so an undone_at or back_at can't be confused with the cleanup's own time.
  Result<UndoReport, std::string> run(const std::string& id, RenameFn rename = rename_back) {
    return undo(shell, state, id, UndoPorts{std::move(rename), [] { return std::int64_t{5000}; }});
  }

  // Members are built in this order and each uses earlier ones: home and data need dir, env needs
  // home, and state needs both paths. Moving dir down would hand the others an unbuilt folder.
  TempDir dir;
  std::string home = dir.mkdir("home");
  app::testing::IsolatedDesktopEnv env{home};
  std::string data = dir.mkdir("data");
  app::testing::FakeSorvane fake{dir};
  FakeShell shell;
  state::AppState state{data, home, state::default_settings(), false};
};

TEST_F(UndoTest, OwnCleanupComesBackOnceAndOnlyItsLineChanges) {
  // Both Trash entries are made here, but this test never makes proj, so the undo has to create
  // the parent folder as well.
  const state::ActionRecord before = own_record("r1", {{"a", trashed("a")}, {"b", trashed("b")}});
  const std::string other = line(own_record("r0", {{"z", std::nullopt}}));
  // The record to undo comes last, after another record and a line that doesn't parse. Rewriting
  // the file must carry both over unchanged.
  dir.write("data/actions.jsonl", other + "not json, kept as it is\n" + line(before));
  // A newer scan still lists "b": it is not doubled.
  state::write_last_scan(data, json::parse(R"({"report":{"findings":[{"id":"b","size_bytes":99}]}})"));

  auto report = run("r1");
  ASSERT_TRUE(report.ok()) << report.error();
  // Two entries of 10 bytes give 2 restored and 20 bytes, with no problems and none already back.
  EXPECT_EQ(*report, (UndoReport{2, {"a", "b"}, 20, {}, 0}));
  EXPECT_EQ(sorvane::testing::read_file(dir / "proj/a"), "a");
  EXPECT_FALSE(stdfs::exists(dir / "home/.local/share/Trash/info/a.trashinfo"));
  // The expected line is the old record with only its marks added: undone_at on the record and
  // back_at on each entry. Any other change in the rewritten line fails the comparison below.
  state::ActionRecord after = before;
  after.undone_at = 5000;
  for (auto& item : after.items) item.trashed[0].back_at = 5000;
  EXPECT_EQ(actions_file(), other + "not json, kept as it is\n" + line(after));
  // "b" keeps the newer 99 bytes instead of the record's 10, and the missing "a" is added after
  // it.
  EXPECT_EQ(state::read_last_scan(data),
            json::parse(R"({"report":{"findings":[{"id":"b","size_bytes":99},{"id":"a","size_bytes":10}]}})"));
  // The busy events enclose the rest: the first announces the undo, the last comes when it lets
  // go.
  EXPECT_EQ(event_names(), (Names{"sorv://busy", "sorv://scan", "sorv://actions", "sorv://disk", "sorv://busy"}));
  EXPECT_EQ(shell.events().front().payload_json, R"({"busy":"undo"})");

  auto again = run("r1");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "already undone");
}

TEST_F(UndoTest, PartialUndoStaysOpenAndReturnsOnlyWholeItems) {
  const state::ActionRecord rec = own_record("r1", {{"a", trashed("a")}, {"b", trashed("b")}});
  dir.write("data/actions.jsonl", line(rec));
  // A new file at b's original path blocks that entry, while a can still go back.
  dir.write("proj/b", "new b");
  state::write_last_scan(data, json::parse(R"({"report":{"findings":[]}})"));
  auto report = run("r1");
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->restored_ids, (Names{"a"}));
  EXPECT_EQ(report->problems, (Names{dir / "proj/b" + ": something new is already at that path; it was left as is"}));
  // One entry is still in the Trash, so the record must stay open; marked undone, it would refuse
  // the retry below.
  EXPECT_EQ(state::read_actions(data)[0].undone_at, std::nullopt);
  EXPECT_EQ(state::read_last_scan(data), json::parse(R"({"report":{"findings":[{"id":"a","size_bytes":10}]}})"));

  // Tried again, the entry already back is no problem, and the record is done.
  stdfs::remove(dir / "proj/b");
  report = run("r1");
  ASSERT_TRUE(report.ok()) << report.error();
  // The retry moves only b, hence 1 restored and 10 bytes, with a counted as the 1 already back.
  // The ids still name both items, because both are whole now.
  EXPECT_EQ(*report, (UndoReport{1, {"a", "b"}, 10, {}, 1}));
  EXPECT_EQ(state::read_actions(data)[0].undone_at, 5000);
}

// A strip keeps the worktree finding and shrinks it; its undo grows it back,
// so the last scan is again what it was before the strip.
TEST_F(UndoTest, UndoOfAStripGivesTheWorktreeItsArtifactsBack) {
  const std::string wt = dir / "proj/wt";
  // The worktree's 150 bytes are 100 of artifacts and 50 of its own. The path of "other" is wt
  // with an x appended: it begins with the same text but isn't inside wt, so matching by bare text
  // prefix would alter the wrong finding.
  const json before = {
      {"report",
       {{"findings",
         {{{"id", "wt-1"}, {"kind", "worktree"}, {"path", wt}, {"size_bytes", 150},
           {"details", {{"artifact_bytes", 100}, {"artifacts", {{{"path", wt + "/node_modules"}, {"size_bytes", 100}}}}}}},
          {{"id", "other"}, {"kind", "worktree"}, {"path", wt + "x"}, {"size_bytes", 7}}}}}},
      {"scannedAt", 1}};
  state::write_last_scan(data, before);
  state.settings.roots = {dir / "proj"};
  {
    std::lock_guard lock(state.cli_mu);
    state.cli = state::CliLocation{fake.path(), "9.8.7", true, false, "env"};
  }
  const std::string trash = dir / "home/.local/share/Trash";
  // Nothing is really stripped: the trashed folder is laid down by hand, and the answer given to
  // the fake program below reports it as moved.
  dir.write("home/.local/share/Trash/files/node_modules/x", "x");
  dir.write("home/.local/share/Trash/info/node_modules.trashinfo",
            "[Trash Info]\nPath=" + percent_encode_path(wt + "/node_modules") + "\n");
  // This entry has no identity, so the undo must also work when the program reported only the two
  // paths.
  const state::Trashed entry{wt + "/node_modules", trash + "/files/node_modules"};
  json item = {{"id", "node_modules:" + wt + "/node_modules"}, {"name", "node_modules"}, {"category", "worktrees"},
               {"tier", "regenerable_expensive"}, {"path", wt + "/node_modules"}, {"size_bytes", 100}};
  item["result"] = {{"outcome", "done"}, {"freed_bytes", 100}, {"destination", "Trash"}, {"message", ""}};
  item["result"]["trashed"] = json::array({{{"original", entry.original}, {"location", *entry.location}}});
  fake.answer(json{{"items", json::array({item})}, {"mode", "execute"}}.dump());
  auto record = reclaim::run_reclaim(shell, state, {{wt}, {"worktrees"}, true, true});
  ASSERT_TRUE(record.ok()) << record.error();
  const json stripped = *state::read_last_scan(data);
  // The strip takes the artifact's 100 bytes off both numbers: 150 becomes 50 and 100 becomes 0.
  EXPECT_EQ(stripped["report"]["findings"][0]["size_bytes"], 50);
  EXPECT_EQ(stripped["report"]["findings"][0]["details"]["artifact_bytes"], 0);

  auto report = run(record->id);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->restored, 1u);
  // Compares the whole document, so the list of artifacts, the untouched "other" and scannedAt
  // must match too, not just the sizes.
  EXPECT_EQ(state::read_last_scan(data), before);
  EXPECT_EQ(sorvane::testing::read_file(entry.original + "/x"), "x");
}

// Fixture for undoing a strip in more than one attempt, where the worktree's size in the last scan
// shows whether an artifact was counted twice.
class StripUndoTest : public UndoTest {
 protected:
  // The last scan lists the worktree proj/wt at 50 bytes of its own plus its
  // artifacts; a reclaim strips them, the program's answer saying each went
  // to the Trash. The strip's record id.
  std::string strip(const std::vector<std::pair<std::string, std::uint64_t>>& artifacts) {
    std::uint64_t sum = 0;
    json listed = json::array(), items = json::array();
    for (const auto& [name, bytes] : artifacts) {
      sum += bytes;
      listed.push_back({{"path", wt + "/" + name}, {"size_bytes", bytes}});
      const std::string location = dir.write("home/.local/share/Trash/files/" + name + "/x", "x");
      dir.write("home/.local/share/Trash/info/" + name + ".trashinfo",
                "[Trash Info]\nPath=" + percent_encode_path(wt + "/" + name) + "\n");
      // dir.write gave the path of the file x inside the artifact, but the thing trashed is the
      // folder around it, so the location and identity are taken from the parent.
      const std::string folder = parent_path(location);
      entries.push_back({wt + "/" + name, folder, fs::entry_identity(folder), std::nullopt});
      json item = {{"id", name + ":" + wt + "/" + name}, {"name", name}, {"category", "worktrees"},
                   {"tier", "regenerable_expensive"}, {"path", wt + "/" + name}, {"size_bytes", bytes}};
      item["result"] = {{"outcome", "done"}, {"freed_bytes", bytes}, {"destination", "Trash"}, {"message", ""},
                        {"trashed", json::array({cli_entry(entries.back())})}};
      items.push_back(item);
    }
    // One worktree finding holds the total: artifacts of 315392 and 532480 bytes, for example,
    // make it 847922 with its own 50.
    state::write_last_scan(data, json{{"report", {{"findings", {{{"id", "wt-1"}, {"kind", "worktree"}, {"path", wt},
                                                                  {"size_bytes", 50 + sum},
                                                                  {"details", {{"artifact_bytes", sum}, {"artifacts", listed}}}}}}}},
                                      {"scannedAt", 1}});
    state.settings.roots = {dir / "proj"};
    {
      std::lock_guard lock(state.cli_mu);
      state.cli = state::CliLocation{fake.path(), "9.8.7", true, false, "env"};
    }
    fake.answer(json{{"items", items}, {"mode", "execute"}}.dump());
    auto record = reclaim::run_reclaim(shell, state, {{wt}, {"worktrees"}, true, true});
    EXPECT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(worktree_bytes(), 50u);
    // EXPECT lets the helper go on after a failed reclaim, so an empty id is returned instead of
    // reading a record that isn't there.
    return record.ok() ? record->id : "";
  }
  // The worktree's size in the saved scan. Each call also checks that the size is the artifact
  // bytes plus 50, so an undo that updates just one of the two numbers is caught. It needs a saved
  // scan with the worktree as its first finding.
  std::uint64_t worktree_bytes() const {
    const json scan = *state::read_last_scan(data);
    EXPECT_EQ(scan["report"]["findings"][0]["size_bytes"].get<std::uint64_t>(),
              scan["report"]["findings"][0]["details"]["artifact_bytes"].get<std::uint64_t>() + 50);
    return scan["report"]["findings"][0]["size_bytes"];
  }

  // Made after the base fixture, whose dir it uses. The folder exists before the strip, so a test
  // can put something in an artifact's place.
  std::string wt = dir.mkdir("proj/wt");
  std::vector<state::Trashed> entries;
};

// A retried undo of a strip gives the worktree back only what it moved
// itself: an artifact an earlier undo put back is not counted again.
TEST_F(StripUndoTest, RetryAfterABlockedArtifactCountsTheWorktreeOnce) {
  const std::string id = strip({{"node_modules", 315392}, {"target", 532480}});
  // A plain file at target's original path stops that one artifact; node_modules still goes back.
  dir.write("proj/wt/target", "in the way");
  auto first = run(id);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->restored, 1u);
  ASSERT_EQ(first->problems.size(), 1u);
  // Only node_modules counts again: 50 + 315392 = 315442.
  EXPECT_EQ(worktree_bytes(), 50u + 315392);
  // The record keeps which entry is back, for History's totals.
  const auto marked = state::read_actions(data).at(0);
  EXPECT_EQ(marked.items.at(0).trashed.at(0).back_at, 5000);
  EXPECT_EQ(marked.items.at(1).trashed.at(0).back_at, std::nullopt);
  EXPECT_EQ(marked.undone_at, std::nullopt);

  stdfs::remove(dir / "proj/wt/target");
  auto second = run(id);
  ASSERT_TRUE(second.ok()) << second.error();
  // Only the 532480 bytes of target are reported, since node_modules is the entry already back,
  // yet both item ids are listed as whole.
  EXPECT_EQ(*second, (UndoReport{1, {"node_modules:" + wt + "/node_modules", "target:" + wt + "/target"}, 532480, {}, 1}));
  EXPECT_EQ(worktree_bytes(), 50u + 315392 + 532480);
  EXPECT_EQ(state::read_actions(data).at(0).undone_at, 5000);
}

// An undo cut short after its moves and the last scan's update, before its
// record was marked: the retry finds every entry back and gives nothing twice.
TEST_F(StripUndoTest, RetryAfterAnUndoCutShortCountsTheWorktreeOnce) {
  const std::string id = strip({{"node_modules", 315392}, {"target", 532480}});
  // A folder under the temporary file's name makes the rewrite of actions.jsonl fail. This happens
  // after the entries have moved and the last scan was updated, which leaves the same state as an
  // undo stopped at that point.
  dir.mkdir("data/actions.jsonl.tmp");
  ASSERT_FALSE(run(id).ok());
  EXPECT_EQ(worktree_bytes(), 50u + 315392 + 532480);
  EXPECT_EQ(state::read_actions(data).at(0).undone_at, std::nullopt);

  stdfs::remove(data + "/actions.jsonl.tmp");
  auto retry = run(id);
  ASSERT_TRUE(retry.ok()) << retry.error();
  // The failed write left no back_at in the record, so the entries have to be recognised at their
  // original paths by the identity kept at the strip. Zero moved and two already back still
  // complete the record.
  EXPECT_EQ(retry->restored, 0u);
  EXPECT_EQ(retry->already_back, 2u);
  // Still 847922; adding the artifacts again would give 1695794.
  EXPECT_EQ(worktree_bytes(), 50u + 315392 + 532480);
  EXPECT_EQ(state::read_actions(data).at(0).undone_at, 5000);
}

TEST_F(UndoTest, Refusals) {
  // The entry has an original path but no location, so there is nothing in the Trash to take it
  // from.
  dir.write("data/actions.jsonl", line(own_record("none", {{"a", state::Trashed{dir / "proj/a", std::nullopt}}})));
  struct Case {
    const char* id;
    std::string text;
  };
  // The "ext:" prefix sends the lookup to the program's action log instead of actions.jsonl, which
  // is why the two ids that aren't found get different texts.
  const std::vector<Case> cases = {
      {"missing", "that cleanup isn't in the history any more"},
      {"none", "nothing in this cleanup went to the Trash, so there is nothing to put back"},
      {"ext:", "that cleanup isn't in sorvane's action log any more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto before = shell.events().size();
    auto r = run(c.id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(shell.events().size(), before + 2) << "only the two busy events";
  }
  // The holder stays alive to the end of the test, so the busy flag is taken while run is called.
  // The count is read after that, leaving out any event from taking it.
  auto scan = cli::take_busy(shell, state, "scan");
  const auto before = shell.events().size();
  EXPECT_EQ(run("none").error(), "sorvane is busy (scan); try again when it finishes");
  // Here not even the busy events are sent: the undo is turned away before it takes the flag.
  EXPECT_EQ(shell.events().size(), before);
}

TEST_F(UndoTest, HistoryThatCannotBeRewrittenIsTheAnswer) {
  dir.write("data/actions.jsonl", line(own_record("r1", {{"a", trashed("a")}})));
  dir.mkdir("data/actions.jsonl.tmp");
  auto r = run("r1");
  ASSERT_FALSE(r.ok());
  // The answer is the system's own text for opening a folder for writing, not a report of the
  // entry that did move.
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(stdfs::exists(dir / "proj/a"));  // what moved stays moved
  // The history on disk is unchanged, so no event may tell the window to read it again.
  const Names names = event_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "sorv://actions"), 0);
}

// Fixture for cleanups that exist only in the program's action log. Such a record has no line in
// actions.jsonl, so its marks go to files of their own in the data folder.
class ExternalUndoTest : public UndoTest {
 protected:
  // One result line of the program's action log, made in a terminal.
  void log(const state::Trashed& entry, const char* ts = "2024-01-01T00:00:00Z", json actor = nullptr) {
    json l = {{"ts", ts},         {"id", "artifacts:x"},      {"kind", "dist"},    {"category", "artifacts"},
              {"target", entry.original}, {"size_bytes", 7}, {"freed_bytes", 7},   {"outcome", "done"},
              {"message", ""},    {"destination", *entry.location},
              {"trashed", json::array({cli_entry(entry)})},
              {"actor", actor}};
    const std::string path = home + "/.local/state/sorvane/actions.log";
    // Reads the log and writes it again with one line added, so several calls build up one log.
    // dir.write wants a path relative to the temporary folder, hence the cut prefix.
    dir.write(path.substr(dir.path().size() + 1), sorvane::testing::read_file(path) + l.dump() + "\n");
  }

  // A table's next case starts from an empty project, data folder and log.
  void fresh_case() {
    sorvane::testing::remove_tree(dir / "proj");
    sorvane::testing::remove_tree(data);
    dir.mkdir("data");
    dir.mkdir("proj");
    std::filesystem::remove(home + "/.local/state/sorvane/actions.log");
  }
};

TEST_F(ExternalUndoTest, TerminalCleanupIsRememberedThroughARename) {
  log(trashed("dist"));
  // An undo of another cleanup is recorded already and must survive the new mark being added.
  dir.write("data/external-undone.json", R"({"ext:1:terminal":3})");
  auto r = run("ext:1704067200:terminal");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (UndoReport{1, {"artifacts:x"}, 7, {}, 0}));
  EXPECT_EQ(sorvane::testing::read_file(dir / "proj/dist"), "dist");
  EXPECT_EQ(json::parse(sorvane::testing::read_file(data + "/external-undone.json")),
            json::parse(R"({"ext:1:terminal":3,"ext:1704067200:terminal":5000})"));
  // Undoing a terminal's cleanup must not create a history of the application's own.
  EXPECT_FALSE(stdfs::exists(data + "/actions.jsonl"));
  EXPECT_EQ(event_names(), (Names{"sorv://busy", "sorv://actions", "sorv://disk", "sorv://busy"}));
  // The log line itself is never marked, so the refusal has to come from external-undone.json.
  EXPECT_EQ(run("ext:1704067200:terminal").error(), "already undone");
}

// A run of the application's child that the application never recorded
// (it was killed mid-cleanup) is undone from the program's log.
TEST_F(ExternalUndoTest, AnUnrecordedAppRunComesBack) {
  // The actor "app" changes the last part of the id, so this run is kept apart from a terminal's
  // at the same second.
  log(trashed("dist"), "2024-01-01T00:00:00Z", "app");
  auto r = run("ext:1704067200:app");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (UndoReport{1, {"artifacts:x"}, 7, {}, 0}));
  EXPECT_EQ(sorvane::testing::read_file(dir / "proj/dist"), "dist");
  EXPECT_EQ(json::parse(sorvane::testing::read_file(data + "/external-undone.json")),
            json::parse(R"({"ext:1704067200:app":5000})"));
}

// Entries put back before this undo (by an undo stopped before it marked its
// record, or by another Trash tool) are back, not problems: the record is
// marked undone and stops counting.
TEST_F(ExternalUndoTest, EntriesAlreadyBackCompleteTheUndo) {
  struct Case {
    const char* what;
    bool external;
    std::size_t back_before;  // of the two entries, how many were put back already
    UndoReport want;
  };
  // Entries already back add to the last number, not to the restored count or bytes. With one of
  // two back, the undo moves 1 entry of 10 bytes and reports 1 already back; the ids cover both in
  // each case.
  const Case cases[] = {
      {"own, every entry back", false, 2, {0, {"a", "b"}, 0, {}, 2}},
      {"own, one entry back", false, 1, {1, {"a", "b"}, 10, {}, 1}},
      {"terminal, restored by another tool", true, 2, {0, {"artifacts:x", "artifacts:x"}, 0, {}, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_case();
    // The identities are read while the entries are still in the Trash; put_back then renames the
    // files, which keeps them valid.
    const state::Trashed a = trashed("a"), b = trashed("b");
    std::string id = "r1";
    if (c.external) {
      log(a);
      log(b);
      id = "ext:1704067200:terminal";
    } else {
      dir.write("data/actions.jsonl", line(own_record("r1", {{"a", a}, {"b", b}})));
    }
    put_back(a);
    if (c.back_before == 2) put_back(b);

    auto r = run(id);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.want);
    EXPECT_EQ(sorvane::testing::read_file(dir / "proj/b"), "b");
    if (c.external) {
      // The file was cleared with the data folder, so it must hold exactly this one mark.
      EXPECT_EQ(json::parse(sorvane::testing::read_file(data + "/external-undone.json")), json({{id, 5000}}));
    } else {
      EXPECT_EQ(state::read_actions(data)[0].undone_at, 5000);
    }
    EXPECT_EQ(run(id).error(), "already undone");
  }
}

// After Empty Trash something new at the original path (a rebuild, a
// mkdir) is not the entry come back: nothing moves, the record stays a
// cleanup that freed its bytes, and the last scan gets no old finding back.
TEST_F(ExternalUndoTest, EmptiedTrashAndSomethingNewThereAreNotBack) {
  struct Case {
    const char* what;
    bool external;
    bool evidence;  // the program kept the entry's identity
    bool emptied;   // else put back by a Trash tool
  };
  // The first two cases keep the identity, but what stands at the path is another thing. In the
  // last two the entry really is back, but without an identity that can't be told from something
  // new, so they must get the same answer.
  const Case cases[] = {
      {"own, Trash emptied, folder made again", false, true, true},
      {"terminal, Trash emptied, folder made again", true, true, true},
      {"terminal line of an older version, put back by a tool", true, false, false},
      {"own record of an older version, put back by a tool", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_case();
    state::Trashed a = trashed("a");
    if (!c.evidence) a.identity.reset();
    std::string id = "r1";
    if (c.external) {
      log(a);
      id = "ext:1704067200:terminal";
    } else {
      dir.write("data/actions.jsonl", line(own_record("r1", {{"a", a}})));
    }
    const json scan = json::parse(R"({"report":{"findings":[]}})");
    state::write_last_scan(data, scan);
    if (c.emptied) {
      empty(a);
      // Makes proj/a a new folder, where the trashed entry was a file.
      dir.write("proj/a/package.json", "{}");
    } else {
      put_back(a);
    }
    const std::string actions_before = c.external ? "" : actions_file();

    auto r = run(id);
    ASSERT_TRUE(r.ok()) << r.error();
    // Nothing is restored, no id counts as whole and the entry isn't counted as already back; the
    // only content is one problem naming the original path.
    EXPECT_EQ(*r, (UndoReport{0, {}, 0,
                              {a.original + ": it is no longer in the Trash and something else is at its place now; "
                                            "nothing was moved"},
                              0}));
    EXPECT_EQ(state::read_last_scan(data), scan);
    EXPECT_FALSE(stdfs::exists(data + "/external-undone.json"));
    EXPECT_FALSE(stdfs::exists(data + "/external-back.json"));
    if (!c.external) {
      EXPECT_EQ(actions_file(), actions_before);
    }
    // Reads the result the way the history does, for own and terminal records alike: the cleanup
    // is still listed, with no mark on it or its entry.
    const auto listed = history::list_actions(home, data);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].undone_at, std::nullopt);
    EXPECT_EQ(listed[0].items[0].trashed[0].back_at, std::nullopt);
  }
}

// A partial undo of a terminal's cleanup remembers which entries came back
// (History counts the rest; the log line of an older version has no
// identity, so only that mark lets the retry finish the undo).
TEST_F(ExternalUndoTest, PartialUndoRemembersTheEntriesBack) {
  state::Trashed a = trashed("a"), b = trashed("b");
  // Without identities the retry can't recognise a at its original path, so only the mark from the
  // first attempt can tell it that a is back.
  a.identity.reset();
  b.identity.reset();
  log(a);
  log(b);
  dir.write("proj/b", "in the way");
  const std::string id = "ext:1704067200:terminal";
  auto first = run(id);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->restored, 1u);
  // The undo is incomplete, so the cleanup as a whole must not be recorded as undone.
  EXPECT_FALSE(stdfs::exists(data + "/external-undone.json"));
  auto listed = history::list_actions(home, data);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].undone_at, std::nullopt);
  // The two log lines are items 0 and 1 of one record, and only a, the first, carries the time of
  // its return.
  EXPECT_EQ(listed[0].items[0].trashed[0].back_at, 5000);
  EXPECT_EQ(listed[0].items[1].trashed[0].back_at, std::nullopt);

  stdfs::remove(dir / "proj/b");
  auto second = run(id);
  ASSERT_TRUE(second.ok()) << second.error();
  // Only b moves this time, for its 7 bytes, and a is the one already back.
  EXPECT_EQ(*second, (UndoReport{1, {"artifacts:x", "artifacts:x"}, 7, {}, 1}));
  EXPECT_EQ(json::parse(sorvane::testing::read_file(data + "/external-undone.json")), json({{id, 5000}}));
  EXPECT_EQ(history::list_actions(home, data)[0].undone_at, 5000);
}

TEST_F(ExternalUndoTest, FailedWriteKeepsTheUndosAlreadyRecorded) {
  log(trashed("dist"));
  dir.write("data/external-undone.json", R"({"ext:1:terminal":3})");
  // A folder in the place of the temporary file makes the write fail before external-undone.json
  // is replaced.
  dir.mkdir("data/external-undone.tmp");
  auto r = run("ext:1704067200:terminal");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  // The earlier mark must be there byte for byte; writing over the file directly could have lost
  // it.
  EXPECT_EQ(sorvane::testing::read_file(data + "/external-undone.json"), R"({"ext:1:terminal":3})");
}

}  // namespace
}  // namespace sorvane::app::undo
