/*
 * Checks how a log of cleanup results becomes history records, with real files in a temporary
 * folder. Lines are parsed, and those that are unusable, or that an own record or a running
 * cleanup accounts for, are left out. What remains is grouped by actor and closeness in time and
 * returned newest first. The data folder can hold external-undone.json, which marks groups as
 * undone by their id. Times are given in seconds from one fixed moment, so that limits can be
 * tested to the second.
 */
#include "history/external_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <ostream>

#include "fixture.h"

namespace sorvane::app::history {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;

constexpr std::int64_t k10h = 1714557600;  // 2024-05-01T10:00:00Z

// The log's stamp of k10h + `secs_after_10h`, which may lie days either way.
std::string at(int secs_after_10h) {
  const std::time_t t = static_cast<std::time_t>(k10h + secs_after_10h);
  std::tm tm{};
  // UTC, because the stamp ends in "Z"; local time would shift every expected value by the
  // machine's zone.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A result line as the program writes it (keys sorted), with `extra` merged in.
std::string result_line(int secs_after_10h, const std::string& id, json extra = json::object()) {
  json j = {{"ts", at(secs_after_10h)}, {"id", id},         {"outcome", "done"},     {"category", "artifacts"},
            {"kind", "node_modules"},   {"target", "/p/" + id}, {"size_bytes", 100}, {"freed_bytes", 100},
            {"message", ""},            {"destination", nullptr}, {"trashed", json::array()}, {"tool_version", "0.4.1"}};
  // Merging also copies nulls, and the loop below then removes those keys. A null in `extra`
  // therefore means "leave the key out", so {"ts", nullptr} gives a line without ts. Only actor
  // and destination stay in the line as null.
  j.update(extra);
  for (auto it = extra.begin(); it != extra.end(); ++it)
    if (it->is_null() && it.key() != "actor" && it.key() != "destination") j.erase(it.key());
  return j.dump();
}

// One log file and one data folder, both inside `t`, which has to be declared first because the
// other members are built from it.
struct Log {
  TempDir t;
  std::string path = t / "state/sorvane/actions.log";
  std::string data = t.mkdir("data");

  // Replaces the whole file, so a second write in a test starts a new log.
  void write(const std::vector<std::string>& lines) const {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    t.write("state/sorvane/actions.log", text);
  }
  std::vector<state::ActionRecord> read(const std::vector<state::ActionRecord>& own = {}) const {
    return read_external_log(path, data, own);
  }
};

std::vector<std::string> item_ids(const state::ActionRecord& r) {
  std::vector<std::string> out;
  for (const auto& i : r.items) out.push_back(i.id);
  return out;
}

TEST(ExternalLog, GroupsNeighboursOfOneActorWithin120Seconds) {
  Log log;
  // The gaps are 110, 110 and 121 seconds. "c" still joins although it is 220 seconds after "a":
  // the distance is taken from the line before, not from the start of the group. Only the last gap
  // exceeds 120.
  log.write({result_line(0, "a"), result_line(110, "b"), result_line(220, "c"), result_line(341, "d")});
  const auto r = log.read();
  ASSERT_EQ(r.size(), 2u);  // newest group first
  EXPECT_EQ(item_ids(r[0]), (std::vector<std::string>{"d"}));
  EXPECT_EQ(item_ids(r[1]), (std::vector<std::string>{"a", "b", "c"}));
  // The id is made of the group's first time and its actor.
  EXPECT_EQ(r[1].id, "ext:" + std::to_string(k10h) + ":terminal");
  EXPECT_EQ(r[1].ts, k10h);
  EXPECT_EQ(r[1].freed_bytes, 300u);
  EXPECT_EQ(r[1].trigger, "external");
  EXPECT_EQ(r[1].actor, "terminal");
  EXPECT_EQ(r[1].log_path, log.path);
  EXPECT_FALSE(r[1].undone_at);
  EXPECT_TRUE(r[1].findings.empty());
}

TEST(ExternalLog, InterleavedActorsInOneSecondShareAnIdAndItsUndo) {
  Log log;
  // The middle line breaks up the two of "ci", which gives three groups. Two of them have the same
  // second and actor and so the same id, and one undone mark covers both. At equal times the later
  // line in the file counts as newer.
  log.write({result_line(0, "a", {{"actor", "ci"}}), result_line(0, "b", {{"actor", "bot"}}),
             result_line(0, "c", {{"actor", "ci"}})});
  const std::string ci_id = "ext:" + std::to_string(k10h) + ":ci";
  log.t.write("data/external-undone.json", json{{ci_id, 77}}.dump());
  const auto r = log.read();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].id, ci_id);
  EXPECT_EQ(r[2].id, ci_id);
  EXPECT_EQ(item_ids(r[0]), (std::vector<std::string>{"c"}));
  EXPECT_EQ(r[0].undone_at, 77);
  EXPECT_EQ(r[2].undone_at, 77);
  EXPECT_EQ(r[1].actor, "bot");
  EXPECT_FALSE(r[1].undone_at);
}

TEST(ExternalLog, WhichLinesAreShown) {
  struct Case {
    const char* what;
    std::string line;
    bool shown;
  };
  const Case cases[] = {
      {"no actor", result_line(0, "a"), true},
      {"actor null", result_line(0, "a", {{"actor", nullptr}}), true},
      {"actor app, no own record", result_line(0, "a", {{"actor", "app"}}), true},
      {"actor App", result_line(0, "a", {{"actor", "App"}}), true},
      {"attempt", result_line(0, "a", {{"outcome", "attempt"}}), false},
      {"no outcome", result_line(0, "a", {{"outcome", nullptr}}), false},
      {"no ts", result_line(0, "a", {{"ts", nullptr}}), false},
      {"offset", result_line(0, "a", {{"ts", "2024-05-01T10:00:00+00:00"}}), false},
      {"wrong type", result_line(0, "a", {{"size_bytes", "100"}}), false},
      {"not JSON", "{\"ts\":", false},
  };
  for (const auto& c : cases) {
    // A new log for each row, so that a line is judged with no neighbours and no own records.
    Log log;
    log.write({c.line});
    EXPECT_EQ(log.read().size(), c.shown ? 1u : 0u) << c.what;
  }
}

TEST(ExternalLog, ItemFieldsFromTheEntry) {
  Log log;
  const json trashed = json::array({{{"original", "/p/x/"}, {"location", "/T/files/x"}}});
  // Seven lines give six items. The attempt is left out, so the record starts at second 3 rather
  // than 0. A failed result is an item like the others, and a fraction in the time does not stop
  // it from joining.
  log.write({
      result_line(0, "a", {{"outcome", "attempt"}, {"freed_bytes", 0}}),
      result_line(3, "a", {{"target", "/p/x/"}, {"trashed", trashed}, {"destination", "/T/files/x"}}),
      result_line(4, "b", {{"target", ""}}),
      result_line(5, "c", {{"target", "/p/.."}, {"kind", "cache"}}),
      result_line(6, "d", {{"target", "/p/d/."}}),
      result_line(7, "e", {{"ts", "2024-05-01T10:00:07.5Z"}, {"outcome", "failed"}, {"message", "busy"}}),
      result_line(8, "", {{"id", nullptr}}),
  });
  const auto r = log.read();
  ASSERT_EQ(r.size(), 1u);
  const auto& items = r[0].items;
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(r[0].ts, k10h + 3);
  state::ActionItem a;
  a.id = "a";
  a.name = "x";
  a.category = "artifacts";
  a.path = "/p/x/";
  a.size_bytes = 100;
  a.outcome = "done";
  a.freed_bytes = 100;
  a.destination = "/T/files/x";
  a.trashed = {{"/p/x/", "/T/files/x"}};
  // Comparing the whole item also checks the fields not set above, such as the message, against
  // their defaults. The path keeps its final slash while the name drops it.
  EXPECT_EQ(items[0], a);
  EXPECT_EQ(items[1].name, "node_modules");  // no name in the target: the kind
  // ".." gives no name either, so the kind is used again; the "." ending the next target is
  // skipped and "d" is found.
  EXPECT_EQ(items[2].name, "cache");
  EXPECT_EQ(items[3].name, "d");
  EXPECT_EQ(items[4].outcome, "failed");
  EXPECT_EQ(items[4].message, "busy");
  EXPECT_EQ(items[5].id, "");
}

// An own record holds the application's own line of the same act stamped
// within its run (a record of an earlier version: at or before its end): a
// run of any length, never a terminal's line, never another act on the same
// finding.
TEST(ExternalLog, LinesTheOwnHistoryHoldsAreHidden) {
  const json trashed = json::array({{{"original", "/p/a"}, {"location", "/T/files/a"}}});
  state::ActionItem act;
  act.id = "a";
  act.path = "/p/a";
  act.outcome = "done";
  act.trashed = {{"/p/a", "/T/files/a"}};
  // Copies the matching act and changes one thing, so that a row differs from a match in that
  // respect only.
  const auto with = [&](auto change) {
    state::ActionItem i = act;
    change(i);
    return i;
  };
  struct Case {
    const char* what;
    json actor;
    std::int64_t own_ts;
    state::ActionItem own_item;
    bool shown;
    std::optional<std::int64_t> own_start = std::nullopt;  // none: a record of an earlier version
  };
  // The line is stamped k10h. Start and end of a run both belong to it: a start at k10h hides the
  // line and k10h + 1 does not, an end at k10h hides it and k10h - 1 does not. Without a start
  // there is no lower limit, so a record of a day later still hides it. Id, outcome, path and
  // Trash entries must also agree, the path regardless of doubled or final slashes.
  const Case cases[] = {
      {"a run that began before the line", "app", k10h + 5, act, false, k10h - 30},
      {"a run that began in the line's second", "app", k10h, act, false, k10h},
      {"a run of a day that began before the line", "app", k10h + 86400, act, false, k10h - 1},
      {"a run that began a second after the line", "app", k10h + 5, act, true, k10h + 1},
      {"a run of the next day", "app", k10h + 86400, act, true, k10h + 86390},
      {"a terminal's line within a run", nullptr, k10h + 5, act, true, k10h - 30},
      {"recorded as the run ended", "app", k10h + 5, act, false},
      {"a run of 1000 s", "app", k10h + 1000, act, false},
      {"a run of a day", "app", k10h + 86400, act, false},
      {"recorded in the same second", "app", k10h, act, false},
      {"a record from before the line", "app", k10h - 1, act, true},
      {"a terminal's clean 20 s after a record of the same finding", nullptr, k10h + 20, act, true},
      {"another actor", "codex", k10h + 20, act, true},
      {"actor App", "App", k10h + 20, act, true},
      {"same finding, another result", "app", k10h + 20, with([](auto& i) { i.outcome = "failed"; }), true},
      {"same finding, another Trash entry", "app", k10h + 20,
       with([](auto& i) { i.trashed[0].location = "/T/files/a.2"; }), true},
      {"same finding, not trashed", "app", k10h + 20, with([](auto& i) { i.trashed.clear(); }), true},
      {"same finding, another path", "app", k10h + 20, with([](auto& i) { i.path = "/q/a"; }), true},
      {"the path spelt otherwise", "app", k10h + 20, with([](auto& i) { i.path = "/p//a/"; }), false},
      {"another finding", "app", k10h + 20, with([](auto& i) { i.id = "b"; }), true},
      {"a record dated at the start of time", "app", INT64_MIN, act, true},
  };
  for (const auto& c : cases) {
    Log log;
    log.write({result_line(0, "a", {{"actor", c.actor}, {"trashed", trashed}})});
    state::ActionRecord own;
    own.id = "own";
    own.ts = c.own_ts;
    own.started_at = c.own_start;
    own.items.resize(1);
    // This item matches nothing, so the search has to go past the first one.
    own.items[0].id = "x";
    own.items.push_back(c.own_item);  // any item of the record counts
    EXPECT_EQ(log.read({own}).size(), c.shown ? 1u : 0u) << c.what;
  }
}

// The application's own run, logged by its child: the own record shows it;
// when the application died before writing one, the log does, and it can
// be undone from there; while an own cleanup runs, its record is still to
// come.
TEST(ExternalLog, AnAppRunNoOwnRecordHoldsIsShown) {
  Log log;
  const json trashed = json::array({{{"original", "/p/a"}, {"location", "/T/files/a"}}});
  // The first three lines lie within seconds of each other and form one group; the fourth, at
  // 3000, is the only one the own record lists.
  log.write({
      result_line(0, "a", {{"actor", "app"}, {"trashed", trashed}}),
      result_line(5, "b", {{"actor", "app"}, {"kind", "npm-cache"}}),
      result_line(6, "c", {{"actor", "app"}, {"outcome", "skipped"}, {"message", "not attempted: interrupted"}}),
      result_line(3000, "d", {{"actor", "app"}}),
  });
  // This record has no start, so by time alone it could hold all four lines. "a", "b" and "c" stay
  // visible because none of its items matches them.
  state::ActionRecord own;
  own.ts = k10h + 3000;
  own.items.resize(1);
  own.items[0].id = "d";
  own.items[0].path = "/p/d";
  own.items[0].outcome = "done";

  const auto shown = log.read({own});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, "ext:" + std::to_string(k10h) + ":app");
  EXPECT_EQ(shown[0].actor, "app");
  EXPECT_EQ(shown[0].trigger, "external");
  EXPECT_EQ(item_ids(shown[0]), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(shown[0].items[0].trashed, (std::vector<state::Trashed>{{"/p/a", "/T/files/a"}}));

  // A cleanup running since k10h accounts for the application's lines from that second on. That
  // hides the first three as well, and the list is empty.
  const UnrecordedAppRuns running{k10h};
  EXPECT_TRUE(read_external_log(log.path, log.data, {own}, running).empty());
  // Only the application's line is hidden; the terminal's line one second earlier stays.
  log.write({result_line(0, "t"), result_line(1, "a", {{"actor", "app"}})});
  const auto terminal = read_external_log(log.path, log.data, {}, running);
  ASSERT_EQ(terminal.size(), 1u);
  EXPECT_EQ(item_ids(terminal[0]), (std::vector<std::string>{"t"}));
}

// One act of the application's cleanup, as its child logs it and as the
// record of the run lists it.
struct Act {
  std::string id;
  std::string outcome = "done";
  std::uint64_t freed = 0;
  std::optional<std::string> trash;  // the Trash entry it made, if any

  // Uses the same id, path, outcome and Trash entry as item(). A record holds a line only when
  // these agree, so the two must be changed together.
  std::string line(int secs_after_10h) const {
    json trashed = json::array();
    if (trash) trashed.push_back({{"original", "/p/" + id}, {"location", *trash}});
    return result_line(secs_after_10h, id,
                       {{"actor", "app"}, {"outcome", outcome}, {"freed_bytes", freed}, {"trashed", trashed}});
  }
  state::ActionItem item() const {
    state::ActionItem i;
    i.id = id;
    i.path = "/p/" + id;
    i.outcome = outcome;
    i.freed_bytes = freed;
    if (trash) i.trashed = {{"/p/" + id, *trash}};
    return i;
  }
};

// The record of a run that began at `start` and ended at `end` (seconds
// after k10h); no start: written by an earlier version.
state::ActionRecord run_record(std::optional<int> start, int end, const std::vector<Act>& acts) {
  // Items are added in the order of the acts, and a missing start stays missing instead of
  // becoming 0.
  state::ActionRecord r;
  r.id = "own-" + std::to_string(end);
  r.ts = k10h + end;
  if (start) r.started_at = k10h + *start;
  for (const Act& a : acts) r.items.push_back(a.item());
  return r;
}

// A row of History as a record's item count and bytes.
struct Shown {
  std::size_t items;
  std::uint64_t freed;
  bool operator==(const Shown&) const = default;
  // Lets a failed comparison print counts and bytes.
  friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << s.items << " items, " << s.freed << " B";
  }
};

// Every run of a rule lists the same acts, and a Trash name comes back once
// its entry has left the Trash: a record holds its own run's lines only, and
// a running cleanup hides only the lines it wrote.
TEST(ExternalLog, ARunsRecordHoldsOnlyTheLinesOfThatRun) {
  constexpr int kDay = 86400;
  // Three items that free 81'000 bytes in all, since the skipped and the failed act free nothing.
  const std::vector<Act> rule_acts = {{"npm-cache", "done", 81'000, std::nullopt},
                                      {"c3", "skipped", 0, std::nullopt},
                                      {"b2", "failed", 0, std::nullopt}};
  // Five times 18'720'000 plus 300'000 makes the 93'900'000 expected below.
  std::vector<Act> six;  // 93.9 MB to the Trash
  for (int k = 0; k < 6; ++k)
    six.push_back({"t" + std::to_string(k), "done", k == 5 ? 300'000u : 18'720'000u, "/T/files/t" + std::to_string(k)});

  std::vector<std::string> killed_then_recorded;  // yesterday killed before its record, today recorded
  for (const Act& a : rule_acts) killed_then_recorded.push_back(a.line(5));
  std::vector<Act> today = rule_acts;
  // Today frees a different amount, which tells the two days apart in the results. It does not
  // stop a match: in the last row today's record, having no start, also hides yesterday's line of
  // 81'000.
  today[0].freed = 12'000;
  for (const Act& a : today) killed_then_recorded.push_back(a.line(kDay + 5));

  std::vector<std::string> unrecorded_then_same_name;  // six unrecorded, then t5 again to the same Trash name
  for (const Act& a : six) unrecorded_then_same_name.push_back(a.line(10));
  // The same act as the sixth line, only a day later. The record that starts at kDay + 9 may hold
  // this one but not the earlier one; if it took both, five items with 93'600'000 bytes would
  // remain.
  unrecorded_then_same_name.push_back(six[5].line(kDay + 10));

  struct Case {
    const char* what;
    std::vector<std::string> log;
    std::vector<state::ActionRecord> own;
    UnrecordedAppRuns app_runs;
    std::vector<Shown> shown;  // newest first
  };
  // Today's first line is stamped kDay + 5. A running cleanup that began in that second hides
  // today's lines; one that began at kDay + 6 hides none, and both days are listed with today
  // first.
  const Case cases[] = {
      {"a run killed before its record, then the next day's recorded run", killed_then_recorded,
       {run_record(kDay, kDay + 9, today)}, {}, {{3, 81'000}}},
      {"a later cleanup of the same path to the same Trash name", unrecorded_then_same_name,
       {run_record(kDay + 9, kDay + 12, {six[5]})}, {}, {{6, 93'900'000}}},
      {"the next day's run still going", killed_then_recorded, {}, {k10h + kDay}, {{3, 81'000}}},
      {"a run going that began in its first line's second", killed_then_recorded, {}, {k10h + kDay + 5},
       {{3, 81'000}}},
      {"a run going that began a second after its first line", killed_then_recorded, {}, {k10h + kDay + 6},
       {{3, 12'000}, {3, 81'000}}},
      // No start: such a record holds what it held when it was written.
      {"the next day's run recorded by an earlier version", killed_then_recorded,
       {run_record(std::nullopt, kDay + 9, today)}, {}, {}},
  };
  for (const auto& c : cases) {
    Log log;
    log.write(c.log);
    std::vector<Shown> shown;
    for (const auto& r : read_external_log(log.path, log.data, c.own, c.app_runs))
      shown.push_back({r.items.size(), r.freed_bytes});
    EXPECT_EQ(shown, c.shown) << c.what;
  }
}

TEST(ExternalLog, ReadsTheLast8MiBAndTheLast2000Lines) {
  // Exactly 8 MiB in fewer than 2000 lines: read from the start, first line kept.
  Log log;
  std::string text = result_line(0, "first") + "\n";
  const std::size_t fill_lines = 1000;
  // What the filler has to add for the file to reach the limit to the byte.
  const std::size_t left = kTailBytes - text.size();
  for (std::size_t i = 0; i < fill_lines; ++i) {
    // Every filler line gets the rounded-down share and the last takes the remainder too: 10'007
    // bytes over 1000 lines would be 999 lines of 10 and one of 17. The length includes the line
    // feed, hence the len - 1 below.
    const std::size_t len = i + 1 < fill_lines ? left / fill_lines : left - (fill_lines - 1) * (left / fill_lines);
    text += std::string(len - 1, 'x') + "\n";
  }
  ASSERT_EQ(text.size(), kTailBytes);
  log.t.write("state/sorvane/actions.log", text);
  // The filler is not JSON and gives no records, so the one found is the first line.
  ASSERT_EQ(log.read().size(), 1u);
  // One byte more and reading starts inside the first line, which is dropped.
  log.t.write("state/sorvane/actions.log", text + "\n");
  EXPECT_EQ(log.read().size(), 0u);

  Log many;
  std::vector<std::string> lines;
  // One actor a line, so that every line is a record of its own.
  for (int i = 0; i < 2500; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back(result_line(0, "i" + n, {{"actor", "a" + n}}));
  }
  many.write(lines);
  const auto r = many.read();
  ASSERT_EQ(r.size(), 2000u);
  EXPECT_EQ(r.back().items.at(0).id, "i500");
  EXPECT_EQ(r.front().items.at(0).id, "i2499");
}

TEST(ExternalLog, InvalidUtf8IsReplacedNotFatalAndUnreadableLogsGiveNothing) {
  Log log;
  std::string broken = result_line(0, "a", {{"target", "/p/@"}});
  // The bad byte goes in after the line is built, because the JSON library refuses to write out
  // text that is not valid UTF-8.
  broken.replace(broken.find('@'), 1, "\xFF");
  // Also covers a carriage return before the line feed, an empty line, and a last line without a
  // line feed.
  log.t.write("state/sorvane/actions.log",
              broken + "\r\n" + result_line(1, "b") + "\n\n" + result_line(2, "c"));
  const auto r = log.read();
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(item_ids(r[0]), (std::vector<std::string>{"a", "b", "c"}));
  // The bad byte has become U+FFFD, three bytes in UTF-8.
  EXPECT_EQ(r[0].items[0].path, "/p/\xEF\xBF\xBD");

  Log folder;
  folder.t.mkdir("state/sorvane/actions.log");
  EXPECT_TRUE(folder.read().empty());
  Log none;
  EXPECT_TRUE(none.read().empty());
}

TEST(ExternalLog, UndoneFileCountsOnlyWhenEveryValueIsAnInteger) {
  struct Case {
    std::string text;
    std::size_t entries;
  };
  // One bad value discards the good ones beside it, so 1.5 costs the 5 as well. Negative numbers
  // count as integers, but 9223372036854775808 is one more than a signed 64-bit value holds.
  const Case cases[] = {
      {R"({"ext:1:a":5,"ext:2:b":-3})", 2},
      {R"({"ext:1:a":5,"ext:2:b":1.5})", 0},
      {R"({"ext:1:a":9223372036854775808})", 0},
      {R"({"ext:1:a":5} x)", 0},
      {R"([5])", 0},
      {R"({"ext:1:a":"5"})", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    TempDir t;
    t.write("external-undone.json", c.text);
    EXPECT_EQ(load_external_undone(t.path()).size(), c.entries) << c.text;
  }
  TempDir empty;
  // A missing file means nothing has been undone and is no error.
  EXPECT_TRUE(load_external_undone(empty.path()).empty());
}

TEST(ExternalLog, FoundWhereTheProgramWritesIt) {
  TempDir t;
  const char* before = std::getenv("XDG_STATE_HOME");
  // Copied at once, since setenv may invalidate the pointer; later `before` only tells whether the
  // variable was set.
  const std::string saved = before ? before : "";
  // A relative value is ignored, and the path falls back to .local/state under the home folder.
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(external_log_path(t.path()), t / ".local/state/sorvane/actions.log");
  setenv("XDG_STATE_HOME", (t / "xdg").c_str(), 1);
  EXPECT_EQ(external_log_path(t.path()), t / "xdg/sorvane/actions.log");
  t.write("xdg/sorvane/actions.log", result_line(0, "a") + "\n");
  // Goes in by the home folder instead of a log path, so this covers finding the file and reading
  // it together.
  EXPECT_EQ(read_external_actions(t.path(), t.mkdir("data"), {}).size(), 1u);
  // An unset variable is removed again rather than left empty. The checks above are EXPECT, not
  // ASSERT, so a failed one still reaches this point.
  if (before) setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace sorvane::app::history
