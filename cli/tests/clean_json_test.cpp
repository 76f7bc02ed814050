// The clean document: exact bytes of an empty dry run, results and counts
// after execution, and Trash locations that are not UTF-8.

#include <gtest/gtest.h>

#include "golden_clean.h"
#include "report/clean_json.h"

namespace sorvane::cli::report {
namespace {

using clean::ItemResult;
using clean::Outcome;

// The smallest selection, one scope and one tier, shared by the tests below because the document
// is built from a selection too.
clean::Selection caches_only() {
  clean::Selection s;
  s.scopes = {clean::Scope::Caches};
  s.tiers = {Tier::Regenerable};
  return s;
}

// A null results pointer means a dry run. The comparison is on bytes, so a change in key order or
// spacing fails as well.
TEST(CleanJson, EmptyDryRunBytes) {
  clean::Plan plan;
  EXPECT_EQ(json_doc({}, 30, caches_only(), plan, nullptr, std::nullopt),
            sorvane::testing::kEmptyCleanDocument);
}

TEST(CleanJson, ExecutedItemsCarryTheirResults) {
  clean::PlanItem a;
  a.id = "a";
  a.path = "/t/a";
  a.paths = {"/t/a"};
  a.size_bytes = 10;
  clean::PlanItem b = a;
  b.id = "b";
  clean::Plan plan;
  plan.items = {a, b};
  plan.planned_bytes = 20;
  plan.excluded.deselected = {1, 5};

  ItemResult done;
  done.outcome = Outcome::Done;
  // Differs from the planned 10 bytes, so the summary shows whether it adds up what was freed or
  // what was planned.
  done.freed_bytes = 8;
  done.destination = "Trash";
  // A location the Trash chose that is not UTF-8: the move has happened, so
  // the document must still be written.
  done.trashed = {{"/t/a", std::string("/trash/a\xff")}};
  // Results are matched to plan items by position: the first belongs to a, the second to b.
  std::vector<ItemResult> results = {done, ItemResult::skipped("not attempted: interrupted")};

  std::string text = json_doc({"/t\xfe"}, 7, caches_only(), plan, &results, std::string("/s/actions.log"));
  ASSERT_EQ(text.back(), '\n');
  Json doc = Json::parse(text);
  EXPECT_EQ(doc["mode"], "execute");
  EXPECT_EQ(doc["log_path"], "/s/actions.log");
  EXPECT_EQ(doc["dormant_after_days"], 7);
  // The byte that is not UTF-8 must come out as U+FFFD, here and in the Trash location below; the
  // document would not parse otherwise.
  EXPECT_EQ(doc["scanned_roots"][0], "/t\xef\xbf\xbd");
  EXPECT_EQ(doc["excluded"]["deselected"]["items"], 1);
  EXPECT_EQ(doc["items"][0]["result"]["trashed"][0]["location"], "/trash/a\xef\xbf\xbd");
  EXPECT_EQ(doc["items"][1]["result"]["message"], "not attempted: interrupted");
  EXPECT_EQ(doc["items"][1]["result"]["trashed"], Json::array());
  EXPECT_EQ(doc["items"][1]["result"]["destination"], nullptr);
  EXPECT_FALSE(doc["items"][0].contains("command"));
  EXPECT_FALSE(doc["items"][0].contains("size_is_upper_bound"));
  // One done and one skipped make two planned items; the deselected one stays out of these counts
  // and appears only under "excluded".
  EXPECT_EQ(doc["summary"], Json::parse(R"({"done":1,"failed":0,"freed_bytes":8,"planned_bytes":20,
                                             "planned_items":2,"skipped":1})"));

  // The same plan without results: each item's result is null and the counts are zero, not absent.
  std::string dry = json_doc({}, 7, caches_only(), plan, nullptr, std::nullopt);
  Json d = Json::parse(dry);
  EXPECT_EQ(d["items"][0]["result"], nullptr);
  EXPECT_EQ(d["summary"]["done"], 0);
}

}  // namespace
}  // namespace sorvane::cli::report
