/*
 * Checks two steps of cleanup bookkeeping: parting stored findings into cleaned and kept by the
 * ids of done items, and lowering a worktree's sizes by the bytes freed below it. Both work on
 * JSON built in the test, so no file or process takes part.
 */
#include "reclaim/cleaned_findings.h"

#include <gtest/gtest.h>

namespace sorvane::app::reclaim {
namespace {

using nlohmann::json;

state::ActionItem item(std::string id, std::string path, std::string outcome, std::uint64_t freed) {
  state::ActionItem i;
  i.id = std::move(id);
  i.path = std::move(path);
  i.outcome = std::move(outcome);
  i.freed_bytes = freed;
  return i;
}

TEST(SplitCleanedFindings, DoneIdsLeaveInOrderEverythingElseStays) {
  const std::vector<state::ActionItem> items = {item("a", "/a", "done", 100), item("b", "/b", "failed", 0),
                                                item("c", "/c", "skipped", 0), item("d", "/d", "done", 0)};
  const json findings = json::parse(R"([{"id":"d","x":1},{"id":"a"},{"id":"b"},{"noid":1},7,{"id":"c"},{"id":5}])");
  // The outcome decides, not the bytes: d freed 0 and still leaves. The cleaned list follows the
  // order of the findings, so d comes before a. Entries that are not objects, or whose id is
  // missing or not a string, stay where they were.
  SplitFindings split = split_cleaned_findings(findings, done_ids(items));
  EXPECT_EQ(split.cleaned, json::parse(R"([{"id":"d","x":1},{"id":"a"}])"));
  EXPECT_EQ(split.kept, json::parse(R"([{"id":"b"},{"noid":1},7,{"id":"c"},{"id":5}])"));

  split = split_cleaned_findings(findings, {});
  EXPECT_EQ(split.kept, findings);
  EXPECT_EQ(split.cleaned, json::array());
}

TEST(SubtractStrippedBytes, DoneItemsBelowAWorktreeShrinkIt) {
  json findings = json::parse(R"([
    {"kind":"worktree","path":"/w/x","size_bytes":1000,"details":{"artifact_bytes":600}},
    {"kind":"worktree","path":"/w/xy","size_bytes":50},
    {"kind":"worktree","path":"/w/z","size_bytes":"big","details":{"artifact_bytes":-3}},
    {"kind":"worktree","path":"/w/q","size_bytes":10,"details":{}},
    {"kind":"artifact","path":"/w","size_bytes":10}])");
  // For /w/x, 1000 - 700 gives 300, while 600 - 700 stops at 0 instead of going below. Item 3 is
  // the worktree's own path and takes nothing off, or the size would be 295.
  subtract_stripped_bytes(findings, {item("1", "/w/x/node_modules", "done", 700), item("2", "/w/xy/dist", "failed", 40),
                                     item("3", "/w/x", "done", 5), item("4", "/w/z/t", "done", 9),
                                     item("5", "/w/q/t", "done", 4)});
  // A size of "big" and a count of -3 both end as 0, and /w/q gains an artifact_bytes of 0 that it
  // did not have.
  EXPECT_EQ(findings, json::parse(R"([
    {"kind":"worktree","path":"/w/x","size_bytes":300,"details":{"artifact_bytes":0}},
    {"kind":"worktree","path":"/w/xy","size_bytes":50},
    {"kind":"worktree","path":"/w/z","size_bytes":0,"details":{"artifact_bytes":0}},
    {"kind":"worktree","path":"/w/q","size_bytes":6,"details":{"artifact_bytes":0}},
    {"kind":"artifact","path":"/w","size_bytes":10}])"));
}

}  // namespace
}  // namespace sorvane::app::reclaim
