#include "history/list_actions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fixture.h"
#include "state/jsonl.h"
#include "state/settings.h"

namespace sorvane::app::history {
namespace {

using sorvane::testing::TempDir;

state::ActionRecord rec(std::string id, std::int64_t ts) {
  state::ActionRecord r;
  r.id = std::move(id);
  r.ts = ts;
  r.trigger = "manual";
  r.findings = nlohmann::json::array({{{"id", "f"}}});
  return r;
}

TEST(MergeActions, NewestFirstWithTiesInSourceOrderAndNoFindings) {
  const auto merged = merge_actions({rec("o1", 100), rec("o2", 200), rec("o3", 100)},
                                    {rec("e1", 300), rec("e2", 100), rec("e3", 100)});
  std::vector<std::string> ids;
  for (const auto& r : merged) {
    ids.push_back(r.id);
    EXPECT_EQ(r.findings, nlohmann::json::array()) << r.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"e1", "o2", "o1", "o3", "e2", "e3"}));
}

// Runs with a private HOME and XDG_STATE_HOME so the real log is never read.
class ListActions : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* before = std::getenv("XDG_STATE_HOME");
    saved_ = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("XDG_STATE_HOME", (t_ / "state").c_str(), 1);
  }
  void TearDown() override {
    if (saved_) setenv("XDG_STATE_HOME", saved_->c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
  }
  TempDir t_;
  std::string data_ = t_.mkdir("data");
  std::optional<std::string> saved_;
};

TEST_F(ListActions, NothingOnDiskIsAnEmptyArray) {
  EXPECT_EQ(serialize_action_list(list_actions(t_.path(), data_)), "[]");
  EXPECT_EQ(serialize_action_list_reply(list_action_history(t_.path(), data_)),
            R"({"records":[],"olderNotRead":false})");
}

// A history past its read cap still lists its newest records, and says
// that older ones were not read.
TEST_F(ListActions, TheReplySaysWhenOlderRecordsWereNotRead) {
  std::string line;
  state::serialize_action_record(rec("newest", 5), line);
  line = "\n" + line + "\n";
  // Sparse: a hole of NUL bytes (no record) before the newest record.
  {
    std::ofstream out(data_ + "/actions.jsonl", std::ios::binary);
    out.seekp(static_cast<std::streamoff>(state::kActionHistoryMaxBytes + 1 - line.size()));
    out << line;
  }
  const ActionList list = list_action_history(t_.path(), data_);
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.records[0].id, "newest");
  EXPECT_TRUE(list.older_not_read);
  const std::string reply = serialize_action_list_reply(list);
  EXPECT_EQ(reply.substr(0, 19), R"({"records":[{"id":")");
  EXPECT_TRUE(reply.ends_with(R"(}],"olderNotRead":true})")) << reply.substr(reply.size() - 40);
}

TEST_F(ListActions, MergesOwnHistoryWithTheProgramsLog) {
  auto own = rec("run-1", 1714557600 + 60);
  own.items.emplace_back();
  own.items.back().id = "mine";
  own.items.back().outcome = "done";
  state::append_action_record(data_, own);
  // "mine" is the application's own cleanup seen in the log: shown once. A
  // terminal's clean of the same finding later on is a cleanup of its own.
  t_.write("state/sorvane/actions.log",
           R"({"actor":"app","id":"mine","outcome":"done","ts":"2024-05-01T10:01:00Z"})" "\n"
           R"({"id":"mine","outcome":"done","ts":"2024-05-01T10:05:00Z"})" "\n"
           R"({"category":"artifacts","destination":null,"freed_bytes":10,"id":"a","kind":"node_modules",)"
           R"("message":"","outcome":"done","size_bytes":12,"target":"/p/node_modules/","tool_version":"0.4.1",)"
           R"("trashed":[{"location":"/T/files/node_modules","original":"/p/node_modules"}],"ts":"2024-05-01T10:00:00Z"})"
           "\n");
  const auto list = list_actions(t_.path(), data_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "ext:1714557900:terminal");
  EXPECT_EQ(list[1].id, "run-1");
  std::string external;
  state::serialize_action_record(list[2], external);
  EXPECT_EQ(external,
            R"({"id":"ext:1714557600:terminal","ts":1714557600,"trigger":"external","ruleId":null,"freedBytes":10,)"
            R"("items":[{"id":"a","name":"node_modules","category":"artifacts","tier":"","path":"/p/node_modules/",)"
            R"("sizeBytes":12,"outcome":"done","freedBytes":10,"destination":null,"message":"",)"
            R"("trashed":[{"original":"/p/node_modules","location":"/T/files/node_modules","device":null,"inode":null,"birthNs":null,"backAt":null}]}],"undoneAt":null,)"
            R"("logPath":")" + t_.path() + R"(/state/sorvane/actions.log","findings":[],"actor":"terminal"})");
  const std::string reply = serialize_action_list(list);
  EXPECT_EQ(reply.front(), '[');
  EXPECT_NE(reply.find("},{\"id\":\"ext:"), std::string::npos);
  EXPECT_EQ(reply.find("\"findings\":[{"), std::string::npos);
}

// While the application's own cleanup runs, the lines it has logged wait for
// its record; an older run nobody recorded stays in the list.
TEST_F(ListActions, WhileAnOwnCleanupRunsOnlyItsOwnLinesAreHidden) {
  constexpr std::int64_t kLine = 1714557660;  // the orphan line's stamp
  t_.write("state/sorvane/actions.log",
           R"({"actor":"app","id":"orphan","outcome":"done","ts":"2024-05-01T10:01:00Z"})" "\n");
  state::AppState st(data_, t_.path(), state::default_settings(), false);
  struct Case {
    std::optional<std::string> busy;
    std::optional<std::int64_t> started;
    std::size_t shown;
  } cases[] = {
      {std::nullopt, std::nullopt, 1}, {"scan", std::nullopt, 1}, {"undo", std::nullopt, 1},
      {"reclaim", kLine + 60, 1},      {"rule", kLine + 1, 1},    {"reclaim", kLine, 0},
      {"rule", kLine - 1, 0},          {"undo", kLine - 1, 1},
      // The slot taken, the program not started yet: nothing of this run is logged.
      {"reclaim", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    st.busy = c.busy;
    st.cleanup_started = c.started;
    const auto list = list_actions(st.home, st.data_dir, unrecorded_app_runs(st));
    EXPECT_EQ(list.size(), c.shown) << c.busy.value_or("idle") << " since " << c.started.value_or(0);
    if (!list.empty()) {
      EXPECT_EQ(list[0].id, "ext:1714557660:app");
    }
  }
}

}  // namespace
}  // namespace sorvane::app::history
