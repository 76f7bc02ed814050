/*
 * Tests the settings from their file format up to the shared store. Text or a JSON argument is
 * read strictly into a Settings value; loading from the folder turns a refusal into the defaults,
 * while the two readers report it. On a save, rules that are new or changed in certain ways get
 * the current time as their last run. The store tests then check that memory and file move
 * together, both when the write fails and when two threads change the settings at once.
 */
#include "state/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/fd.h"
#include "fake_shell.h"
#include "fixture.h"
#include "state/settings_store.h"

namespace sorvane::app::state {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;

// The bytes settings.json holds for the defaults: declared order, two-space
// indentation, nulls written, no final newline.
constexpr const char* kDefaultFile = R"({
  "roots": [],
  "dormantDays": 30,
  "cliPath": null,
  "alertFreePercent": 10,
  "alerts": true,
  "autoScanHours": 24,
  "github": true,
  "connectionMbps": 100,
  "rules": [
    {
      "id": "default-caches",
      "enabled": false,
      "scopes": [
        "caches"
      ],
      "includeExpensive": false,
      "olderThanDays": 14,
      "schedule": {
        "every": "weekly",
        "weekday": 0,
        "hour": 3,
        "minute": 0
      },
      "lastRun": null
    }
  ],
  "onboarded": false,
  "scanProtected": false
})";

TEST(SettingsFile, DefaultsWriteTheGoldenBytes) {
  TempDir d;
  ASSERT_FALSE(write_settings(d.path(), default_settings()));
  EXPECT_EQ(sorvane::testing::read_file(d / "settings.json"), kDefaultFile);
  // A space could also come from inside a string; the check works because no string in the
  // defaults contains one.
  EXPECT_EQ(settings_compact(default_settings()).find_first_of(" \n"), std::string::npos);
}

// Leaves out olderThanDays and lastRun, which are optional. Weekday 9 and hour 200 are no real
// times but fit in eight bits, and that range is all the reader checks.
const char* kRule = R"({"id":"r","enabled":true,"scopes":["artifacts"],"includeExpensive":false,"schedule":{"every":"monthly","weekday":9,"hour":200,"minute":0}})";

std::string with_rule(const std::string& rule) { return std::string(R"({"rules":[)") + rule + "]}"; }

TEST(SettingsFile, FilesToValues) {
  // The list in a file replaces the default one and is not merged with it, so an empty list really
  // means no rules, and one_rule below has no default-caches.
  Settings no_rules = default_settings();
  no_rules.rules.clear();
  Settings one_rule = default_settings();
  one_rule.rules = {Rule{"r", true, {"artifacts"}, false, std::nullopt, {"monthly", 9, 200, 0}, std::nullopt}};
  // In the array form values go by position, in the order of the keys in the file: roots first,
  // then dormantDays. Those left off the end keep their defaults.
  Settings array_form = default_settings();
  array_form.roots = {"/a"};
  array_form.dormant_days = 45;

  struct Case {
    const char* name;
    std::string text;
    std::optional<Settings> expected;  // none: defaults because the file is refused
  };
  // Numbers are judged by how they are written as well as by value: 1e2 and 3.0 are refused as
  // floats, though they stand for whole numbers. 4294967296 is one more than 32 bits hold. The
  // rule array has six values where seven are needed, even though the missing lastRun may be left
  // out of the object form; the long array has twelve values for eleven fields.
  const std::vector<Case> cases = {
      {"empty object", "{}", default_settings()},
      {"no rules", R"({"rules":[]})", no_rules},
      {"rule without optional keys, any `every`, wide u8", with_rule(kRule), one_rule},
      {"unknown keys dropped", R"({"rules":[{"id":"r","enabled":true,"scopes":["artifacts"],"includeExpensive":false,"stripArtifacts":true,"schedule":{"every":"monthly","weekday":9,"hour":200,"minute":0,"x":1}}],"theme":"dark"})", one_rule},
      {"array form with defaults after", R"([["/a"],45])", array_form},
      {"cliPath null", R"({"cliPath":null})", default_settings()},
      {"whitespace around", " \n{} \t", default_settings()},
      {"rule without includeExpensive", R"({"rules":[{"id":"r","enabled":true,"scopes":[],"schedule":{"every":"daily","weekday":0,"hour":1,"minute":2}}]})", std::nullopt},
      {"alertFreePercent 256", R"({"alertFreePercent":256})", std::nullopt},
      {"dormantDays -1", R"({"dormantDays":-1})", std::nullopt},
      {"hour 3.0", with_rule(R"({"id":"r","enabled":true,"scopes":[],"includeExpensive":false,"schedule":{"every":"daily","weekday":0,"hour":3.0,"minute":0}})"), std::nullopt},
      {"exponent", R"({"dormantDays":1e2})", std::nullopt},
      {"above u64", R"({"dormantDays":18446744073709551616})", std::nullopt},
      {"above u32", R"({"dormantDays":4294967296})", std::nullopt},
      {"null for a boolean", R"({"alerts":null})", std::nullopt},
      {"trailing value", "{} {}", std::nullopt},
      {"trailing text", "{}x", std::nullopt},
      {"repeated key", R"({"alerts":true,"alerts":false})", std::nullopt},
      {"repeated key in a rule's schedule", with_rule(R"({"id":"r","enabled":true,"scopes":[],"includeExpensive":false,"schedule":{"every":"daily","every":"weekly","weekday":0,"hour":3,"minute":0}})"), std::nullopt},
      {"rule array form needs 7", with_rule(R"(["r",true,[],false,null,["daily",0,3,0]])"), std::nullopt},
      {"too long array", "[[],1,null,1,true,1,true,1,[],false,false,0]", std::nullopt},
      {"not JSON", "{", std::nullopt},
      {"invalid UTF-8", "{\"cliPath\":\"\xff\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    d.write("settings.json", c.text);
    // One bad value costs the whole file: nothing is kept from a refused one. Since loading hides
    // the refusal, the next line asks the text reader whether there was one.
    EXPECT_EQ(load_settings(d.path()), c.expected.value_or(default_settings()));
    EXPECT_EQ(read_settings_text(c.text).ok(), c.expected.has_value());
    // Loading never writes: a refused file stays as it was.
    EXPECT_EQ(sorvane::testing::read_file(d / "settings.json"), c.text);
  }
}

TEST(SettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
  TempDir d;
  EXPECT_EQ(load_settings(d.path()), default_settings());
  EXPECT_FALSE(std::filesystem::exists(d / "settings.json"));
}

TEST(SettingsFile, UnknownKeyIsGoneAfterAWrite) {
  TempDir d;
  d.write("settings.json", R"({"theme":"dark","rules":[{"id":"r","enabled":false,"scopes":[],"includeExpensive":false,"stripArtifacts":true,"schedule":{"every":"daily","weekday":0,"hour":3,"minute":0}}]})");
  // Settings has no place for unknown keys, so a load followed by a write drops them, at the top
  // level and inside a rule alike.
  ASSERT_FALSE(write_settings(d.path(), load_settings(d.path())));
  const std::string text = sorvane::testing::read_file(d / "settings.json");
  EXPECT_EQ(text.find("theme"), std::string::npos);
  EXPECT_EQ(text.find("stripArtifacts"), std::string::npos);
  // Optional keys that the file lacked are written out as null, not left out again.
  EXPECT_NE(text.find(R"("olderThanDays": null)"), std::string::npos);
  EXPECT_NE(text.find(R"("lastRun": null)"), std::string::npos);
}

TEST(SettingsArgument, RefusedArgumentsSayWhy) {
  // The second member is a part of the message, not the whole of it, so the rest of the wording
  // may change. What must stay is the name of the field at fault.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::parse(with_rule(R"({"id":"r","enabled":true,"scopes":[],"schedule":{"every":"d","weekday":0,"hour":1,"minute":2}})")),
       "missing field `includeExpensive`"},
      {json::parse(with_rule(R"({"id":"r","enabled":true,"scopes":[],"includeExpensive":false,"schedule":{"every":"d","weekday":0,"hour":1}})")),
       "missing field `minute`"},
      {json::parse(R"({"alertFreePercent":256})"), "alertFreePercent"},
      {json::parse(R"({"dormantDays":-1})"), "dormantDays"},
      {json::parse(R"({"dormantDays":3.0})"), "dormantDays"},
      {json::parse(R"({"github":null})"), "github"},
      {json::parse(R"("settings")"), "expected struct Settings"},
  };
  for (const auto& [arg, words] : cases) {
    SCOPED_TRACE(arg.dump());
    auto r = read_settings_arg(arg);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(words), std::string::npos) << r.error();
  }
  // A repeated key in the file names itself.
  auto dup = read_settings_text(R"({"alerts":true,"alerts":false})");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "duplicate field `alerts`");
}

TEST(SettingsArgument, IntegersBuiltInCodeReadLikeParsedOnes) {
  // json(99) is a signed integer where the page's 99 parses as unsigned.
  json arg = {{"dormantDays", 99}, {"alertFreePercent", std::int64_t{255}}};
  auto r = read_settings_arg(arg);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dormant_days, 99u);
  EXPECT_EQ(r->alert_free_percent, 255);
  // Each value is just outside its field's range: -1 below zero, 256 above eight bits, and 1 << 32
  // above 32 bits. A reader that narrowed before checking would take the last two as 0.
  for (const json& bad : {json{{"dormantDays", -1}}, json{{"alertFreePercent", 256}},
                          json{{"dormantDays", std::int64_t{1} << 32}}}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_FALSE(read_settings_arg(bad).ok());
  }
}

// Leaves includeExpensive false and olderThanDays unset, so the cases differ only in what is
// passed in.
Rule rule(std::string id, bool enabled, std::vector<std::string> scopes, Schedule s, std::optional<std::int64_t> last) {
  return Rule{std::move(id), enabled, std::move(scopes), false, std::nullopt, std::move(s), last};
}

TEST(SettingsStamping, SavesStampNewEnabledRescheduledAndRescopedRules) {
  // Far above the last runs of 5 to 150 used in the cases, so a stamp cannot be taken for a kept
  // value.
  constexpr std::int64_t now = 1'700'000'000;
  const Schedule weekly{"weekly", 0, 3, 0};
  const Rule stored = rule("a", false, {"caches"}, weekly, 100);
  struct Case {
    const char* name;
    std::vector<Rule> current;
    Rule incoming;
    std::optional<std::int64_t> expected;
  };
  // A rule is matched with its stored one by id. If nothing calls for a stamp, the later of the
  // two last runs wins: stored 100 against given 50 gives 100, against given 150 gives 150, and a
  // null loses to any time. Scopes are compared in order, so the same two swapped count as a
  // change. Turning a rule off does not.
  const std::vector<Case> cases = {
      {"no current rules at all", {}, rule("a", false, {"caches"}, weekly, 5), now},
      {"new id", {stored}, rule("b", false, {"caches"}, weekly, std::nullopt), now},
      {"newly enabled", {stored}, rule("a", true, {"caches"}, weekly, 100), now},
      {"hour changed", {stored}, rule("a", false, {"caches"}, {"weekly", 0, 4, 0}, 100), now},
      {"every changed", {stored}, rule("a", false, {"caches"}, {"daily", 0, 3, 0}, 100), now},
      {"scopes reordered", {rule("a", false, {"caches", "artifacts"}, weekly, 100)},
       rule("a", false, {"artifacts", "caches"}, weekly, 100), now},
      {"scope added", {stored}, rule("a", false, {"caches", "artifacts"}, weekly, 100), now},
      {"unchanged keeps the later: stored", {stored}, rule("a", false, {"caches"}, weekly, 50), 100},
      {"unchanged keeps the later: given", {stored}, rule("a", false, {"caches"}, weekly, 150), 150},
      {"unchanged, given null", {stored}, rule("a", false, {"caches"}, weekly, std::nullopt), 100},
      {"both null stay null", {rule("a", false, {"caches"}, weekly, std::nullopt)},
       rule("a", false, {"caches"}, weekly, std::nullopt), std::nullopt},
      {"disabling does not stamp", {rule("a", true, {"caches"}, weekly, 100)}, rule("a", false, {"caches"}, weekly, 100), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings current = default_settings();
    current.rules = c.current;
    Settings incoming = default_settings();
    incoming.rules = {c.incoming};
    incoming.rules[0].include_expensive = true;  // never a reason to stamp
    stamp_rules_on_save(incoming, current, now);
    EXPECT_EQ(incoming.rules[0].last_run, c.expected);
  }
}

TEST(SettingsStore, UnwritableDataFolderAnswersTheBareOsTextAndChangesNothing) {
  TempDir d;
  const std::string data = d.mkdir("data");
  // The child may run as another user, who must be able to pass through this folder to reach the
  // one under test.
  ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
  // Without the write bit no file can be created in the folder, so the save fails with EACCES,
  // which is error 13 on Linux.
  ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  Fd read_end(fds[0]), write_end(fds[1]);
  // Root writes anywhere: the save runs in a child that gave up root.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit on each path, so the destructors of the objects it inherited,
  // the TempDir among them, do not run a second time there.
  if (pid == 0) {
    read_end.reset();
    // The group goes first: once the user id is given up, the process may no longer change its
    // group.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    FakeShell shell;
    AppState state(data, "/", default_settings(), false);
    Settings next = default_settings();
    next.dormant_days = 7;
    auto r = save_settings(shell, state, next, 1);
    std::string report = r.ok() ? "saved" : r.error();
    // A failed save must leave the settings in memory as they were and send no event. Either slip
    // is added to the report, so the parent's comparison fails and shows which it was.
    if (settings_snapshot(state) != default_settings()) report += " state changed";
    if (!shell.events().empty()) report += " emitted";
    if (::write(write_end.get(), report.data(), report.size()) < 0) ::_exit(4);
    ::_exit(0);
  }
  // The parent must close its own copy of the write end, or the read loop below would never see
  // the end of the pipe and would hang.
  write_end.reset();
  std::string report;
  char buf[256];
  for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  read_end.reset();
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Exit status 3 means that root could not be given up, 4 that the report could not be written.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(report, "Permission denied (os error 13)");
  ::chmod(data.c_str(), 0755);
}

TEST(SettingsStore, SavesAndStampsRacingNeverLoseAChange) {
  TempDir d;
  FakeShell shell;
  Settings start = default_settings();
  start.rules = {rule("r", true, {"caches"}, {"weekly", 0, 3, 0}, 1)};
  AppState state(d.path(), "/", start, false);
  constexpr int kRounds = 200;
  std::thread saver([&] {
    for (int i = 1; i <= kRounds; ++i) {
      // The copy may be out of date by the time it is saved, with an older last run than the
      // stamper has stored. Keeping the later one on save is what stops it from undoing that
      // stamp.
      Settings s = settings_snapshot(state);
      s.connection_mbps = static_cast<std::uint32_t>(i);
      // The time passed is 0, so a wrongly stamped rule would stand out. A failed ASSERT here only
      // leaves this thread's function; the test still goes on to the joins.
      ASSERT_TRUE(save_settings(shell, state, s, 0).ok());
    }
  });
  std::thread stamper([&] {
    // Each stamp must change the last run alone: writing back a whole older copy would lose the
    // saver's connection_mbps.
    for (int i = 1; i <= kRounds; ++i) stamp_rule_run(shell, state, "r", 1000 + i);
  });
  saver.join();
  stamper.join();
  const Settings end = settings_snapshot(state);
  EXPECT_EQ(end.connection_mbps, static_cast<std::uint32_t>(kRounds));
  // The last stamp is 1000 + 200 = 1200, and no save may have put an earlier one back.
  EXPECT_EQ(end.rules.at(0).last_run, 1000 + kRounds);
  // The file must hold the final state too, so writes have to reach the disk in the order in which
  // the changes were made in memory.
  EXPECT_EQ(load_settings(d.path()), end);
}

}  // namespace
}  // namespace sorvane::app::state
