/*
 * Covers the two files that a scan leaves in the data folder: last-scan.json, which holds the
 * whole bundle, and scans.jsonl, which gains one summary line per scan. A report is first reduced
 * to a summary, then written as a line, then read back either as values or as the JSON text of
 * scan_history. The cases show which input is tolerated, which line is dropped and what a missing
 * value becomes.
 */
#include "state/last_scan.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::app::state {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;

TEST(LastScan, StoredPrettyWithSortedKeysAndNoFinalNewline) {
  TempDir d;
  const json bundle = json::parse(R"({"warnings":[],"report":{"tool_version":"1","findings":[],"by":{}},"agents":{}})");
  ASSERT_FALSE(write_last_scan(d.path(), bundle));
  // The exact bytes are compared. The input had its keys in the order warnings, report, agents;
  // sorting applies at each level, so "by" also comes first inside the report.
  EXPECT_EQ(sorvane::testing::read_file(d / "last-scan.json"),
            "{\n  \"agents\": {},\n  \"report\": {\n    \"by\": {},\n    \"findings\": [],\n"
            "    \"tool_version\": \"1\"\n  },\n  \"warnings\": []\n}");
  EXPECT_EQ(read_last_scan(d.path()), bundle);
}

TEST(LastScan, MissingOrBrokenFileIsNoScan) {
  TempDir d;
  EXPECT_FALSE(read_last_scan(d.path()));
  d.write("last-scan.json", "{} x");
  EXPECT_FALSE(read_last_scan(d.path()));
}

TEST(ScanSummary, TakenFromTheReport) {
  const json report = json::parse(R"({"summary":{"reclaimable_bytes":5,"by_tier":{"review":1}},
      "findings":[{"status":"ACTIVE"},{"status":"ACTIVE"},{}]})");
  // The two numbers are the time and the duration, which the report does not supply: they end up
  // as ts 10 and durationMs 20.
  const ScanSummary s = summarize_scan(report, 10, 20);
  // The 3 counts the findings whatever they hold, the empty object included. by_category is not in
  // the report and stays null.
  EXPECT_EQ(s, (ScanSummary{10, 5, json{{"review", 1}}, nullptr, 3, 20}));
  // A byte count that is not a non-negative integer gives 0 rather than an error: -1 here, and 2.0
  // below because it is a float.
  EXPECT_EQ(summarize_scan(json::parse(R"({"summary":{"reclaimable_bytes":-1}})"), 1, 2).reclaimable, 0u);
  EXPECT_EQ(summarize_scan(json::parse(R"({"summary":{"reclaimable_bytes":2.0}})"), 1, 2).reclaimable, 0u);
  EXPECT_EQ(summarize_scan(json("x"), 1, 2), (ScanSummary{1, 0, nullptr, nullptr, 0, 2}));
  std::string line;
  serialize_scan_summary(s, line);
  EXPECT_EQ(line, R"({"ts":10,"reclaimable":5,"byTier":{"review":1},"byCategory":null,"findings":3,"durationMs":20})");
}

TEST(ScanHistory, ReadsTheLinesItCan) {
  const std::string good1 = R"({"ts":1,"reclaimable":2,"byTier":{"b":1,"a":2},"byCategory":null,"findings":3,"durationMs":4})";
  // Each field has its own tolerance: a negative ts is good, byTier and byCategory take any JSON
  // value, and an unknown key is dropped from the reply.
  const std::string good2 = R"({"ts":-5,"reclaimable":0,"byTier":7,"byCategory":[],"findings":0,"durationMs":0,"extra":1})";
  // The same record as an array, with the values in the order in which the object form writes its
  // keys.
  const std::string good3 = R"([6,0,null,null,0,0])";
  struct Case {
    const char* name;
    std::string file;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"no file", "", "[]"},
      {"broken line between good ones", good1 + "\n{broken\n" + good2 + "\n",
       R"([{"ts":1,"reclaimable":2,"byTier":{"a":2,"b":1},"byCategory":null,"findings":3,"durationMs":4},)"
       R"({"ts":-5,"reclaimable":0,"byTier":7,"byCategory":[],"findings":0,"durationMs":0}])"},
      {"CRLF, blank lines, array form, no final newline", good3 + "\r\n\n   \n" + good3,
       R"([{"ts":6,"reclaimable":0,"byTier":null,"byCategory":null,"findings":0,"durationMs":0},)"
       R"({"ts":6,"reclaimable":0,"byTier":null,"byCategory":null,"findings":0,"durationMs":0}])"},
      {"missing durationMs, negative reclaimable, repeated key, trailing text",
       R"({"ts":1,"reclaimable":2,"byTier":1,"byCategory":1,"findings":3})"
       "\n"
       R"({"ts":1,"reclaimable":-2,"byTier":1,"byCategory":1,"findings":3,"durationMs":4})"
       "\n"
       R"({"ts":1,"ts":1,"reclaimable":2,"byTier":1,"byCategory":1,"findings":3,"durationMs":4})"
       "\n" +
           good3 + " x\n",
       "[]"},
      {"a line that is not UTF-8 hides only itself", good3 + "\n\"\xff\"\n" + good3 + "\n",
       R"([{"ts":6,"reclaimable":0,"byTier":null,"byCategory":null,"findings":0,"durationMs":0},)"
       R"({"ts":6,"reclaimable":0,"byTier":null,"byCategory":null,"findings":0,"durationMs":0}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    if (!c.file.empty()) d.write("scans.jsonl", c.file);
    // The reply is built from parsed records, not from the raw lines: good1 has "b" before "a" and
    // comes back with "a" first.
    EXPECT_EQ(scan_history(d.path()), c.reply);
  }
}

TEST(ScanHistory, AppendedLinesReadBack) {
  TempDir d;
  const ScanSummary s{7, 8, json{{"z", 1}, {"a", 2}}, json::object(), 9, 10};
  append_scan_summary(d.path(), s);
  append_scan_summary(d.path(), s);
  EXPECT_EQ(read_scan_history(d.path()), (std::vector<ScanSummary>{s, s}));
}

}  // namespace
}  // namespace sorvane::app::state
