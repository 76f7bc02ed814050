// Every reader of JSON from outside the program's memory refuses a document
// nested past the limit as it refuses any other unreadable one. Each case is
// a document the reader accepts, with one member nested one level too deep.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "agents/session_index.h"
#include "background/disk_samples.h"
#include "cli/runner.h"
#include "fixture.h"
#include "history/external_entry.h"
#include "state/actions.h"
#include "state/last_scan.h"
#include "state/settings.h"
#include "state/strict_json.h"
#include "update/feed.h"

namespace sorvane::app {
namespace {

using sorvane::testing::TempDir;

// A value of exactly `depth` nested arrays.
std::string deep(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string action_line(const std::string& finding) {
  return R"({"id":"a","ts":1,"trigger":"manual","ruleId":null,"freedBytes":0,"items":[],"undoneAt":null,)"
         R"("logPath":null,"findings":[)" +
         finding + R"(],"actor":null})";
}

TEST(DeepDocuments, EveryReaderRefusesOneLevelPastTheLimit) {
  TempDir d;
  struct Case {
    const char* name;
    // Whether the reader accepted a document holding `value` one level below its top.
    std::function<bool(const std::string& value)> accepts;
    std::size_t extra = 0;  // levels the document adds around `value`
  };
  const std::vector<Case> cases = {
      {"settings.json",
       [&](const std::string& v) { return state::read_settings_text(R"({"alerts":false,"x":)" + v + "}").ok(); }},
      {"last-scan.json",
       [&](const std::string& v) {
         d.write("last-scan.json", R"({"report":)" + v + "}");
         return state::read_last_scan(d.path()).has_value();
       }},
      {"a line of actions.jsonl", [&](const std::string& v) { return state::parse_action_line(action_line(v)).has_value(); },
       1},
      {"a line of scans.jsonl",
       [&](const std::string& v) {
         d.write("scans.jsonl", R"({"ts":1,"reclaimable":0,"byTier":)" + v + R"(,"byCategory":null,"findings":0,"durationMs":0})");
         return state::read_scan_history(d.path()).size() == 1;
       }},
      {"a line of disk.jsonl",
       [&](const std::string& v) {
         return background::parse_disk_sample(R"({"ts":1,"total":2,"free":1,"x":)" + v + "}").has_value();
       }},
      {"agents-index.json",
       [&](const std::string& v) {
         d.write("agents-index.json",
                 R"({"sessions":{"/s":{"agent":"codex","title":null,"cwds":[],"last":1,"size":2,"x":)" + v + "}}}");
         return agents::read_session_index(d.path()).size() == 1;
       },
       2},
      {"a line of the command-line program's log",
       [&](const std::string& v) {
         return history::parse_entry(R"({"ts":"2024-01-01T00:00:00Z","outcome":"done","x":)" + v + "}").has_value();
       }},
      {"the update feed",
       [&](const std::string& v) {
         return update::parse_feed(R"({"version":"1.2.3","platforms":{"p":{"url":"https://h/a","signature":)"
                                   R"("untrusted comment: k\nRW"}},"x":)" +
                                       v + "}",
                                   "p")
             .ok();
       }},
      {"a progress line of the command-line program",
       [&](const std::string& v) {
         int seen = 0;
         cli::CliProgressReader reader([&](const nlohmann::json&) { ++seen; });
         reader.feed(R"({"type":"progress","event":"message","x":)" + v + "}\n");
         (void)reader.finish();
         return seen == 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.accepts(deep(state::kMaxJsonDepth - 1 - c.extra)));
    EXPECT_FALSE(c.accepts(deep(state::kMaxJsonDepth - c.extra)));
    EXPECT_FALSE(c.accepts(deep(100000)));
  }
}

// The crash at every start: a 200 KB last scan nested 100,000 deep was read
// whole and overflowed the stack when it was written out again.
TEST(DeepDocuments, ADeepLastScanIsNoLastScan) {
  TempDir d;
  d.write("last-scan.json", "{\"report\":" + deep(100000) + "}");
  EXPECT_FALSE(state::read_last_scan(d.path()));
}

}  // namespace
}  // namespace sorvane::app
