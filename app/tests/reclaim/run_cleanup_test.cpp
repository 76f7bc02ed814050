/*
 * Drives a cleanup from request or rule to its record, with a fake command-line program in place
 * of the real one. The program's arguments come from the request and the settings, its JSON
 * document becomes an action record, and findings of done items move from the last scan into that
 * record. Tests prepare the last scan and the fake's answer first, then read back the recorded
 * arguments, the files in the data folder and the events the shell collected. Refusals are proved
 * by the absence of those traces.
 */
#include "reclaim/run_cleanup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../cli/fake_sorvane.h"
#include "background/clock.h"
#include "background/rule_run.h"
#include "base/rfc3339.h"
#include "cli/busy.h"
#include "commands/reclaim.h"
#include "fake_shell.h"
#include "history/list_actions.h"
#include "reclaim/run_reclaim.h"
#include "state/last_scan.h"
#include "state/settings_store.h"

namespace sorvane::app::reclaim {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;
using Names = std::vector<std::string>;

// The third finding has no id, so no done item can match it and it has to survive a run. The total
// of 105 is 100 + 5, and it stays so after a1 is taken out.
const char* kLastScan = R"({"agents":{},"report":{"findings":[
  {"id":"a1","kind":"node_modules","path":"/p/a1","size_bytes":100},
  {"id":"b2","kind":"worktree","path":"/w/b2","size_bytes":5},
  {"kind":"worktree","path":"/w/noid"}],"summary":{"reclaimable_bytes":105}},"scannedAt":1,"skipped":[]})";

// A clean document: a1 done (two Trash entries), b2 failed, c3 skipped.
const char* kDocument = R"({"items":[
  {"id":"a1","name":"a1","category":"artifacts","tier":"regenerable","path":"/p/a1","size_bytes":100,
   "result":{"outcome":"done","freed_bytes":100,"destination":"/t/files/a1","message":"",
             "trashed":[{"original":"/p/a1","location":"/t/files/a1"}]}},
  {"id":"b2","name":"b2","category":"worktrees","tier":"regenerable","path":"/w/b2","size_bytes":5,
   "result":{"outcome":"failed","freed_bytes":0,"destination":null,"message":"git said no","trashed":[]}},
  {"id":"c3","name":"c3","category":"caches","tier":"regenerable","path":"/c3","size_bytes":1,
   "result":{"outcome":"skipped","freed_bytes":0,"destination":null,"message":"changed since scan: x","trashed":[]}}],
  "log_path":"/state/sorvane/actions.log","mode":"execute"})";

class RunCleanupTest : public ::testing::Test {
 protected:
  // These values differ visibly in the arguments: 30 becomes `--days 30`, and github off becomes
  // `--no-gh`. They are set here because the state member is built with the default settings.
  RunCleanupTest() {
    state::Settings s = state::default_settings();
    s.roots = {"/home/u/src"};
    s.dormant_days = 30;
    s.github = false;
    state.settings = s;
    set_location(fake.path());
  }
  void set_location(const std::string& path) {
    // The lock guards the stored location, which is replaced as a whole. Tests call this again to
    // point the runner at a missing program or at a script of their own.
    std::lock_guard lock(state.cli_mu);
    state.cli = state::CliLocation{path, "9.8.7", true, false, "env"};
  }
  Names event_names() {
    Names names;
    for (const auto& e : shell.events()) names.push_back(e.event);
    return names;
  }
  // The fake leaves its arguments in this file when it runs, so the file's presence tells whether
  // a process was launched at all.
  bool started() const { return std::filesystem::exists(fake.record() + "/argv"); }
  std::string actions_file() const { return sorvane::testing::read_file(data + "/actions.jsonl"); }
  // The two flags left off are the expensive tier, which adds `--tier regenerable_expensive`, and
  // the strip form, which adds `--strip-artifacts`.
  ReclaimRequest request(Names ids, Names scopes = {"caches"}) { return {std::move(ids), std::move(scopes), false, false}; }

  // Members are built in the order they are declared: home and data need dir, env needs home, and
  // state needs data and home. Moving one above what it uses would read an unbuilt member.
  TempDir dir;
  std::string home = dir.mkdir("home");
  app::testing::IsolatedDesktopEnv env{home};
  app::testing::FakeSorvane fake{dir};
  std::string data = dir.mkdir("data");
  FakeShell shell;
  state::AppState state{data, home, state::default_settings(), false};
};

// The `run_rule` command's work, through this runner.
Result<std::string, std::string> run_rule(Shell& shell, state::AppState& state, const std::string& id) {
  // The runner and the clock are passed in as arguments, so the real run_cleanup works here with
  // the job that the rule is turned into. An error text passes through unchanged, and a record is
  // answered as JSON.
  auto record = background::run_rule_now(
      shell, state, id,
      [&](const CleanJob& job, const std::string& trigger, const std::optional<std::string>& rule_id) {
        return run_cleanup(shell, state, job, trigger, rule_id);
      },
      background::wall_secs);
  if (!record) return fail(std::move(record).error());
  return commands::action_reply_json(*record);
}

TEST_F(RunCleanupTest, RequestBecomesTheCommandLine) {
  state::write_last_scan(data, json::parse(kLastScan));
  fake.answer(kDocument);
  // Both ids are in the last scan written above; without it the request would be refused before
  // any argument is built.
  auto r = run_reclaim(shell, state, {{"a1", "b2"}, {"worktrees", "caches"}, true, false});
  ASSERT_TRUE(r.ok()) << r.error();
  // One argument a line. Scopes and ids keep the order of the request, each id gets its own
  // `--only`, and the root from the settings stands ahead of the flags.
  EXPECT_EQ(fake.recorded("argv"),
            "clean\n/home/u/src\n--worktrees\n--caches\n--only\na1\n--only\nb2\n--tier\nregenerable_expensive\n"
            "--days\n30\n--no-gh\n--yes\n--json\n--progress\njson\n");
}

TEST_F(RunCleanupTest, SuccessfulRunRecordsTakesOutAndAnnouncesInOrder) {
  state::write_last_scan(data, json::parse(kLastScan));
  fake.answer(kDocument, R"({"type":"progress","event":"plan","items":3,"bytes":106})" "\nwarning: slow\n", 1);
  auto r = run_reclaim(shell, state, request({"a1", "b2"}));
  ASSERT_TRUE(r.ok()) << r.error();  // exit 1 (an item failed) with a document is a result

  const state::ActionRecord& rec = *r;
  EXPECT_EQ(rec.trigger, "manual");
  EXPECT_EQ(rec.freed_bytes, 100u);
  // The record takes its items from the program's document and not from the request, so c3 is
  // listed although it was not asked for.
  ASSERT_EQ(rec.items.size(), 3u);
  EXPECT_EQ(rec.items[1].outcome, "failed");
  EXPECT_EQ(rec.items[1].message, "git said no");
  EXPECT_EQ(rec.log_path, "/state/sorvane/actions.log");
  EXPECT_FALSE(rec.rule_id || rec.undone_at || rec.actor);
  EXPECT_TRUE(rec.id.starts_with(std::to_string(rec.ts) + "-")) << rec.id;
  // Only the done item's finding leaves the last scan, kept as stored for undo.
  EXPECT_EQ(rec.findings, json::parse(R"([{"id":"a1","kind":"node_modules","path":"/p/a1","size_bytes":100}])"));
  // Index 0 is a1. The failed b2 and the finding without an id must both remain in the stored
  // scan.
  json expected = json::parse(kLastScan);
  expected["report"]["findings"].erase(0);
  EXPECT_EQ(state::read_last_scan(data), expected);  // summary totals untouched

  // The log holds one record a line, in the same text that the command answers, and reading it
  // back must give an equal record.
  EXPECT_EQ(actions_file(), commands::action_reply_json(rec) + "\n");
  EXPECT_EQ(state::read_actions(data), std::vector<state::ActionRecord>{rec});

  // The plain "warning: " line is a message for the user, not a progress event.
  EXPECT_EQ(event_names(),
            (Names{"sorv://busy", "sorv://progress", "sorv://scan", "sorv://actions", "sorv://disk", "sorv://busy"}));
  // The scan event carries the whole reduced scan, while the actions event carries null. The busy
  // event with null comes last, so a listener that waits for it has already been told of the new
  // data.
  const auto events = shell.events();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].payload_json, R"({"busy":"reclaim"})");
  EXPECT_EQ(json::parse(events[1].payload_json)["event"], "plan");
  EXPECT_EQ(json::parse(events[2].payload_json), expected);
  EXPECT_EQ(events[3].payload_json, "null");
  EXPECT_EQ(events[5].payload_json, R"({"busy":null})");
  EXPECT_FALSE(state.busy);
}

TEST_F(RunCleanupTest, RuleRunWithoutALastScanStillRecords) {
  state::Rule rule;
  rule.id = "r1";
  rule.scopes = {"caches"};
  rule.older_than_days = 14;
  state.settings.rules = {rule};
  fake.answer(kDocument);
  auto reply = run_rule(shell, state, "r1");
  ASSERT_TRUE(reply.ok()) << reply.error();
  // A rule chooses by scope and age, so there is no `--only`, and an age of 14 is passed as `14d`.
  // No root appears here, although the fixture's settings have one.
  EXPECT_EQ(fake.recorded("argv"), "clean\n--caches\n--older-than\n14d\n--days\n30\n--no-gh\n--yes\n--json\n--progress\njson\n");
  const auto records = state::read_actions(data);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(*reply, commands::action_reply_json(records[0]));
  EXPECT_EQ(records[0].trigger, "rule");
  EXPECT_EQ(records[0].rule_id, "r1");
  // With no last scan there is nothing to take out: the findings are an empty array instead of
  // null, no scan file is created, and no scan event is sent.
  EXPECT_EQ(records[0].findings, json::array());
  EXPECT_FALSE(std::filesystem::exists(data + "/last-scan.json"));
  const Names names = event_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "sorv://scan"), 0);
  // The busy name tells the two ways in apart: `rule` here, `reclaim` for a request by hand.
  EXPECT_EQ(shell.events().front().payload_json, R"({"busy":"rule"})");
}

TEST_F(RunCleanupTest, FailedRunsAnswerTheirTextAndChangeNothing) {
  struct Case {
    const char* name;
    std::string out, err;
    int status;
    std::string text;
  };
  // An error document answers its message and hint joined as sentences. Otherwise the last line of
  // stderr is the text, so "first\nsecond\n" gives "second", and a fixed sentence stands in when
  // stderr is empty. An error member fails the run even with exit status 0, so the status alone
  // does not decide.
  const std::vector<Case> cases = {
      {"error document", R"({"error":{"code":"io","message":"Disk gone","hint":"Plug it in"},"schema_version":1})", "",
       1, "Disk gone. Plug it in"},
      {"error member of any value, exit 0", R"({"error":true,"items":[]})", "last words\n", 0, "last words"},
      {"not JSON", "{\"items\":[", "first\nsecond\n", 1, "second"},
      {"nothing at all", "", "", 0, "sorvane stopped without a result"},
  };
  state::write_last_scan(data, json::parse(kLastScan));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.answer(c.out, c.err, c.status);
    // The cases share one shell whose events pile up, so each case compares with the count before
    // it. The two new events are the busy slot being taken and given back, which must happen on
    // failure too.
    const auto before = shell.events().size();
    auto r = run_reclaim(shell, state, request({"a1"}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_EQ(actions_file(), "");
    EXPECT_EQ(state::read_last_scan(data), json::parse(kLastScan));
    const auto events = shell.events();
    ASSERT_EQ(events.size(), before + 2) << "only the two busy events";
    EXPECT_EQ(events.back().payload_json, R"({"busy":null})");
  }
  set_location(dir.path() + "/missing/sorvane");
  auto r = run_reclaim(shell, state, request({"a1"}));
  ASSERT_FALSE(r.ok());
  // The text after the path comes from the failed start, so just the beginning is compared.
  EXPECT_TRUE(r.error().starts_with("could not start " + dir.path() + "/missing/sorvane: ")) << r.error();
}

TEST_F(RunCleanupTest, RefusedBeforeAnythingStarts) {
  struct Case {
    const char* name;
    bool last_scan;
    ReclaimRequest req;
    std::string text;
  };
  // One bad id refuses the whole request, even next to the valid a1. In the strip cases a1 does
  // exist in the scan, but as node_modules, so neither its id nor its path passes as a worktree.
  const std::vector<Case> cases = {
      {"no ids", true, request({}), "nothing was chosen to clean"},
      {"a glob", true, request({"a1", "a*"}), "`a*` is a pattern, not one finding; nothing was cleaned"},
      {"a question mark", true, request({"a?"}), "`a?` is a pattern, not one finding; nothing was cleaned"},
      {"a kind word", true, request({"worktree"}),
       "`worktree` is not a finding of the last scan; nothing was cleaned. Scan again and choose from the new results."},
      {"no last scan", false, request({"a1"}),
       "`a1` is not a finding of the last scan; nothing was cleaned. Scan again and choose from the new results."},
      {"strip with the id of another kind", true, {{"a1"}, {"worktrees"}, true, true},
       "`a1` is not a worktree of the last scan; nothing was cleaned. Scan again and choose from the new results."},
      {"strip with a path of another kind", true, {{"/p/a1"}, {"worktrees"}, true, true},
       "`/p/a1` is not a worktree of the last scan; nothing was cleaned. Scan again and choose from the new results."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed for each case, so that the one without a last scan does not find the file left by
    // the case before.
    std::filesystem::remove(data + "/last-scan.json");
    if (c.last_scan) state::write_last_scan(data, json::parse(kLastScan));
    auto r = run_reclaim(shell, state, c.req);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
  }
  // A rule that names no scope it knows would let the program clean all three.
  state::Rule rule;
  rule.id = "hand-edited";
  // The capital letter is enough to make the scope unknown, as scope words are matched exactly.
  rule.scopes = {"Caches"};
  state.settings.rules = {rule};
  auto r = run_rule(shell, state, "hand-edited");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("this cleanup names nothing to clean")) << r.error();

  // One check covers every refusal above, so it has to stand before the strip run below, which
  // does start the program.
  EXPECT_FALSE(started());
  EXPECT_EQ(event_names(), Names{});  // a refused rule is not stamped either
  EXPECT_EQ(actions_file(), "");

  // The strip form with a worktree's path or its finding id goes ahead.
  fake.answer(R"({"items":[]})");
  state::write_last_scan(data, json::parse(kLastScan));
  // The path and the id name the same worktree. Both are accepted and handed on as written,
  // without being merged into one.
  EXPECT_TRUE(run_reclaim(shell, state, {{"/w/b2", "b2"}, {"worktrees"}, true, true}).ok());
  EXPECT_TRUE(started());
  EXPECT_NE(fake.recorded("argv").find("--strip-artifacts\n--only\n/w/b2\n--only\nb2\n"), std::string::npos)
      << fake.recorded("argv");
}

TEST_F(RunCleanupTest, BusyRefusesAtOnce) {
  state::write_last_scan(data, json::parse(kLastScan));
  auto scan = cli::take_busy(shell, state, "scan");
  ASSERT_TRUE(scan.ok());
  // Counted after the slot is taken, so an event sent by taking it is not mistaken for one from
  // the refused run.
  const auto before = shell.events().size();
  auto r = run_reclaim(shell, state, request({"a1"}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "sorvane is busy (scan); try again when it finishes");
  EXPECT_EQ(shell.events().size(), before);
  EXPECT_FALSE(started());
}

TEST_F(RunCleanupTest, ReclaimCommandRefusesABadRequest) {
  // The missing field is reported by its JSON name. There is no last scan here either, yet the
  // answer is about the arguments, so they are checked before the ids.
  auto r = commands::reclaim_command(shell, state, json::parse(R"({"ids":["a1"],"scopes":[]})"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid args `req` for command `reclaim`: missing field `includeExpensive`");
  EXPECT_FALSE(started());
}

// A FakeShell that lets a test look at the application while its cleanup
// runs: `on_progress` is called when the program reports progress.
class WatchingShell : public FakeShell {
 public:
  std::function<void()> on_progress;
  void emit(const std::string& event, const std::string& payload_json) override {
    // The callback runs before the event is stored and holds up this emit until it returns. An
    // unset function is skipped, since calling an empty std::function throws.
    if (event == "sorv://progress" && on_progress) on_progress();
    FakeShell::emit(event, payload_json);
  }
};

// Yesterday's run of a rule was killed before its record; today's run of it
// lists the same acts (a tool's clean command, a failed and a skipped item).
// History shows yesterday's run with its own bytes while today's goes and
// after it is recorded.
TEST_F(RunCleanupTest, AnEarlierRunOfTheRuleNobodyRecordedStaysInTheHistory) {
  const auto line = [](const std::string& id, const std::string& outcome, std::uint64_t freed, const std::string& ts) {
    return json{{"actor", "app"}, {"id", id},          {"target", "/c/" + id}, {"outcome", outcome},
                {"freed_bytes", freed}, {"trashed", json::array()}, {"ts", ts}}
               .dump();
  };
  const auto acts = [&](std::uint64_t freed, const std::string& ts) {
    return line("npm", "done", freed, ts) + "\n" + line("b2", "failed", 0, ts) + "\n" +
           line("c3", "skipped", 0, ts) + "\n";
  };
  // One day is 86,400 seconds, which puts the first set of acts clearly before the start of
  // today's run.
  const std::int64_t yesterday = background::wall_secs() - 86400;
  dir.write("home/.local/state/sorvane/actions.log", acts(81'000, *rfc3339_utc(yesterday)));
  // The program logs today's acts stamped by the clock, then reports progress and its document.
  dir.write("today.lines", acts(12'000, "@NOW@"));
  // Ids and paths match the log lines' ids and targets, so today's document fits yesterday's acts
  // in everything but bytes and time.
  const auto item = [](const std::string& id, const std::string& outcome, std::uint64_t freed) {
    return json{{"id", id}, {"path", "/c/" + id},
                {"result", {{"outcome", outcome}, {"freed_bytes", freed}, {"trashed", json::array()}}}};
  };
  dir.write("today.json",
            json{{"items", {item("npm", "done", 12'000), item("b2", "failed", 0), item("c3", "skipped", 0)}}}.dump());
  // The order of the script matters: today's acts are in the log before progress is reported, so
  // the look during the run finds both sets there. The stamp is put in when the script runs, not
  // when the test writes its files.
  set_location(dir.script("bin/logging-sorvane",
                          "d='" + dir.path() + "'\n"
                          "sed \"s/@NOW@/$(date -u +%Y-%m-%dT%H:%M:%SZ)/\" \"$d/today.lines\" >> "
                          "\"$XDG_STATE_HOME/sorvane/actions.log\"\n"
                          "echo '{\"type\":\"progress\",\"event\":\"plan\",\"items\":3,\"bytes\":12000}' >&2\n"
                          "cat \"$d/today.json\"\n"));
  state::Rule rule;
  rule.id = "r1";
  rule.scopes = {"caches"};
  state.settings.rules = {rule};

  using Row = std::pair<std::string, std::uint64_t>;  // trigger, freed bytes; newest first
  // Reads the history anew on each call, so one lambda serves both during the run and after it.
  const auto history = [&] {
    std::vector<Row> rows;
    for (const auto& r : history::list_actions(home, data, history::unrecorded_app_runs(state)))
      rows.emplace_back(r.trigger, r.freed_bytes);
    return rows;
  };
  WatchingShell watching;
  std::optional<std::vector<Row>> while_running;
  watching.on_progress = [&] { while_running = history(); };
  auto reply = run_rule(watching, state, "r1");
  ASSERT_TRUE(reply.ok()) << reply.error();

  ASSERT_TRUE(while_running);
  // Today's 12,000 bytes are already logged but must not show yet, neither as a row of their own
  // nor added to yesterday's as 93,000. Once recorded, they form the `rule` row above it.
  EXPECT_EQ(*while_running, (std::vector<Row>{{"external", 81'000}}));
  EXPECT_EQ(history(), (std::vector<Row>{{"rule", 12'000}, {"external", 81'000}}));
  const auto records = state::read_actions(data);
  ASSERT_EQ(records.size(), 1u);
  // The start time has to lie after yesterday's acts and no later than the record's own time. The
  // state's mark of a running cleanup is cleared when the run ends.
  ASSERT_TRUE(records[0].started_at);
  EXPECT_LE(*records[0].started_at, records[0].ts);
  EXPECT_GT(*records[0].started_at, yesterday);
  EXPECT_FALSE(state.cleanup_started);
}

TEST(NewRecordId, SpecFormAndNoRepeatsWithinOneProcess) {
  const std::int64_t ts = 1700000000;
  // Widened to 64 bits before the shift, since the result does not fit in 32: 1700000000 shifted
  // by 17 is 222822400000000, and a process id of 1234 makes it 222822400001234.
  const std::uint64_t n = (static_cast<std::uint64_t>(ts) << 17) + static_cast<std::uint32_t>(getpid());
  const std::string first = new_record_id(ts);
  // Below 2^31 seconds and 2^17 process ids the rotation is a plain shift.
  if (getpid() < (1 << 17)) {
    EXPECT_EQ(first, std::to_string(ts) + "-" + std::to_string(n));
  }
  // The second and the process id are the same in these calls, so something else has to change
  // from one call to the next.
  const std::string second = new_record_id(ts);
  const std::string third = new_record_id(ts);
  EXPECT_NE(second, third);
  EXPECT_NE(second, first);
}

}  // namespace
}  // namespace sorvane::app::reclaim
