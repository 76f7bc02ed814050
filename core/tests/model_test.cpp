/*
 * Pins the exact text and arithmetic of the report model, so a change to key order, escaping or
 * totals shows up as a failing comparison. The tests start from a small finding made by one
 * helper, alter the fields under test, and pass it through the summary or a JSON writer. Two JSON
 * forms are checked: the ordered form keeps a fixed member order for the written report, while the
 * generic form sorts its keys. The remaining tests cover parsing category texts and turning
 * seconds into UTC time strings.
 */
#include "sorvane/model.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Sets just the fields that the totals depend on, plus a fixed id. Path, kind, reason, last
// activity, details and cleanup keep their defaults, so a test that needs one of them must set it
// afterwards.
Finding finding(Status st, Tier tier, Category cat, std::uint64_t size) {
  Finding f;
  f.id = "x";
  f.status = st;
  f.tier = tier;
  f.category = cat;
  f.size_bytes = size;
  return f;
}

TEST(Report, EmptyReportForOneRootIsByteExact) {
  const Report r = Report::make({"/home/dev/code"}, 30, {}, {}, {});
  // The comparison is byte for byte, so indentation, member order and the lack of a final newline
  // all matter. Tiers and categories without findings are written as 0 rather than left out, and
  // empty lists as [].
  const std::string expected = R"({
  "schema_version": 1,
  "tool_version": "0.4.1",
  "scanned_roots": [
    "/home/dev/code"
  ],
  "dormant_after_days": 30,
  "summary": {
    "reclaimable_bytes": 0,
    "by_tier": {
      "regenerable": 0,
      "regenerable_expensive": 0,
      "review": 0
    },
    "by_category": {
      "worktrees": 0,
      "artifacts": 0,
      "ai_models": 0,
      "xcode": 0,
      "package_caches": 0,
      "containers": 0,
      "editors": 0,
      "android": 0
    }
  },
  "findings": [],
  "stale_metadata": [],
  "skipped": {
    "permission_denied": 0,
    "other_errors": 0,
    "missing_roots": []
  }
})";
  EXPECT_EQ(write_report(r), expected);
}

TEST(Summary, CountsByStatus) {
  struct Case {
    Status status;
    std::uint64_t reclaimable, tier, category;
  };
  // Status decides which totals a finding enters. An orphan of 100 bytes adds 100 to its tier and
  // category but 0 to the reclaimable bytes, and an active finding adds to none of the three.
  for (const Case& c : {Case{Status::Removable, 100, 100, 100}, Case{Status::Orphan, 0, 100, 100},
                        Case{Status::Review, 0, 100, 100}, Case{Status::Active, 0, 0, 0}}) {
    const auto s = Summary::from_findings({finding(c.status, Tier::Regenerable, Category::Artifacts, 100)});
    SCOPED_TRACE(std::string(to_text(c.status)));
    EXPECT_EQ(s.reclaimable_bytes, c.reclaimable);
    EXPECT_EQ(s.tier_total(Tier::Regenerable), c.tier);
    EXPECT_EQ(s.category_total(Category::Artifacts), c.category);
    // Status and tier are separate: a finding with review status but the regenerable tier leaves
    // the review tier at 0.
    EXPECT_EQ(s.tier_total(Tier::Review), 0u);
  }
}

TEST(Report, EscapesPathsAndTexts) {
  struct Case {
    std::string path;
    std::string written;
  };
  // The control character case passes a length of 6: four bytes of "/nul" and the two control
  // bytes. In the invalid case 0xFF and the lone lead byte 0xC3 each become one U+FFFD.
  const Case cases[] = {
      {"/a/b", R"("/a/b")"},                       // slash stays
      {"/caf\xC3\xA9", "\"/caf\xC3\xA9\""},        // non-ASCII as itself
      {"/a\"b\\c", R"("/a\"b\\c")"},
      {"/t\tn\nr\rb\bf\f", R"("/t\tn\nr\rb\bf\f")"},
      {std::string("/nul\x01\x1f", 6), R"("/nul\u0001\u001f")"},
      {"/bad\xFF\xC3", "\"/bad\xEF\xBF\xBD\xEF\xBF\xBD\""},  // each invalid part replaced
      {"/e\xE2\x82", "\"/e\xEF\xBF\xBD\""},                  // truncated sequence: one U+FFFD
  };
  for (const auto& c : cases) {
    Finding f = finding(Status::Removable, Tier::Regenerable, Category::Artifacts, 1);
    f.path = c.path;
    const Report r = Report::make({c.path}, 30, {f}, {}, {});
    const std::string doc = write_report(r);
    SCOPED_TRACE(c.written);
    // The key is part of the searched text because the same path also appears under scanned_roots,
    // which would match without it.
    EXPECT_NE(doc.find("\"path\": " + c.written), std::string::npos) << doc;
    EXPECT_TRUE(OrderedJson::accept(doc));
  }
}

TEST(Report, FindingMembersAndCleanupPresence) {
  Finding f = finding(Status::Removable, Tier::Regenerable, Category::Artifacts, 5);
  f.details = Json::object();
  f.details["project"] = "p";
  f.details["project_kind"] = "repo";
  f.details["idle_days"] = 40;
  f.last_activity = 1709285405;  // 2024-03-01T09:30:05Z
  f.cleanup = Cleanup::trash({"/x"});
  OrderedJson j = to_ordered_json(f);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "category", "kind", "path", "size_bytes", "tier", "status",
                                            "reason", "last_activity", "details", "cleanup"}));
  EXPECT_EQ(j["last_activity"], "2024-03-01T09:30:05Z");
  // The details were inserted with idle_days last but come out sorted, even inside the ordered
  // form.
  EXPECT_EQ(j["details"].dump(), R"({"idle_days":40,"project":"p","project_kind":"repo"})");
  EXPECT_EQ(j["cleanup"].dump(), R"({"action":"trash","paths":["/x"]})");
  EXPECT_EQ(to_json(Cleanup::run({"npm", "cache", "clean"})).dump(),
            R"({"action":"command","command":["npm","cache","clean"]})");
  // An empty path list leaves out the paths member instead of writing [].
  EXPECT_EQ(to_json(Cleanup{CleanupAction::Trash, {}, {}}).dump(), R"({"action":"trash"})");

  f.last_activity.reset();
  f.cleanup.reset();
  j = to_ordered_json(f);
  EXPECT_TRUE(j["last_activity"].is_null());
  EXPECT_TRUE(j["cleanup"].is_null());
}

TEST(Report, GenericFormSortsKeys) {
  Finding f = finding(Status::Review, Tier::Review, Category::Editors, 1);
  std::vector<std::string> keys;
  const Json j = to_json(f);
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // The helper sets neither last_activity nor cleanup, yet both keys are listed.
  EXPECT_EQ(keys, (std::vector<std::string>{"category", "cleanup", "details", "id", "kind", "last_activity",
                                            "path", "reason", "size_bytes", "status", "tier"}));
}

TEST(Category, ParsesExactTextsOnly) {
  EXPECT_EQ(category_from_text("package_caches"), Category::PackageCaches);
  EXPECT_EQ(category_from_text("android"), Category::Android);
  // Matching allows no other case, no hyphen for the underscore and no trailing space.
  for (const char* bad : {"package-caches", "Package_caches", "ANDROID", "", "xcode "})
    EXPECT_FALSE(category_from_text(bad).has_value()) << bad;
}

TEST(Report, TimesOutsideTheCalendarAreNull) {
  EXPECT_TRUE(time_json(std::int64_t{-1}).is_null());
  // One second past the end of year 9999, so the year would need five digits. The second before it
  // is the last one written as text.
  EXPECT_TRUE(time_json(std::int64_t{253402300800}).is_null());
  EXPECT_EQ(time_json(std::int64_t{253402300799}), "9999-12-31T23:59:59Z");
  EXPECT_EQ(time_json(std::int64_t{0}), "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace sorvane
