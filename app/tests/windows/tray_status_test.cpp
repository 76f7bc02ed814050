/*
 * Checks the tray's texts in two stages: first the pure step from disk numbers and a scan to title
 * and tooltip, then the refresh that measures, reads the stored scan and sets both on the shell.
 * The title is the used share of the volume, and the reclaimable part of the tooltip appears only
 * when the scan has a usable list of findings.
 */
#include "windows/tray_status.h"

#include <gtest/gtest.h>

#include "../commands/app_fixture.h"
#include "state/last_scan.h"

namespace sorvane::app::windows {
namespace {

using nlohmann::json;

TEST(TrayStatus, TitleAndTooltipFromTheVolumeAndTheLastScan) {
  struct Case {
    const char* name;
    DiskUsage usage;
    const char* last_scan;  // null: no file
    TrayTexts want;
  };
  // In the mixed row only 1.5 GB and 0.26 GB add up, 1.76 shown as 1.8; counting one of the 9 GB
  // entries would show 10.8. Its used share is 1 of 1000, shown as 0%.
  const Case cases[] = {
      {"no scan", {1'000'000'000'000, 250'000'000'000}, nullptr, {"75%", "sorvane · 250.0 GB free"}},
      {"empty findings", {1'000'000'000'000, 250'000'000'000}, R"({"report":{"findings":[]}})",
       {"75%", "sorvane · 250.0 GB free · 0.0 GB safe to reclaim"}},
      {"only whole REMOVABLE sizes count", {1000, 999},
       R"({"report":{"findings":[{"status":"REMOVABLE","size_bytes":1500000000},
            {"status":"REVIEW","size_bytes":9000000000},{"status":"ACTIVE","size_bytes":9000000000},
            {"status":"REMOVABLE","size_bytes":1.5},{"status":"REMOVABLE","size_bytes":-3},
            {"status":"removable","size_bytes":9000000000},"junk",{"status":"REMOVABLE","size_bytes":260000000}]}})",
       {"0%", "sorvane · 0.0 GB free · 1.8 GB safe to reclaim"}},
      {"findings not an array", {100, 0}, R"({"report":{"findings":{}}})", {"100%", "sorvane · 0.0 GB free"}},
      {"report not an object", {100, 50}, R"({"report":[]})", {"50%", "sorvane · 0.0 GB free"}},
      {"free above total, zero total", {0, 5}, nullptr, {"0%", "sorvane · 0.0 GB free"}},
  };
  for (const auto& c : cases) {
    std::optional<json> scan;
    if (c.last_scan) scan = json::parse(c.last_scan);
    EXPECT_EQ(tray_texts(c.usage, reclaimable_bytes(scan ? &*scan : nullptr)), c.want) << c.name;
  }
}

TEST(TrayStatus, RefreshSetsBothOnlyWithATrayAndAMeasurement) {
  testing::AppFixture f;
  f.make_state();
  // Stands in for the real measurement and ignores the folder it is given, so the figures are the
  // same on each machine.
  auto measure = [](const std::string&) { return std::optional<DiskUsage>({{1'000'000'000'000, 250'000'000'000}}); };
  refresh_tray(f.shell, *f.app.state, measure);
  EXPECT_EQ(f.shell.tray_title(), "");  // no tray yet

  ASSERT_FALSE(f.shell.create_tray(TraySpec{}));
  ASSERT_FALSE(state::write_last_scan(f.data_dir, json::parse(R"({"report":{"findings":[]}})")));
  refresh_tray(f.shell, *f.app.state, measure);
  EXPECT_EQ(f.shell.tray_title(), "75%");
  EXPECT_EQ(f.shell.tray_tooltip(), "sorvane · 250.0 GB free · 0.0 GB safe to reclaim");

  // A volume that cannot be read leaves both as they were.
  refresh_tray(f.shell, *f.app.state, [](const std::string&) { return std::optional<DiskUsage>(); });
  EXPECT_EQ(f.shell.tray_title(), "75%");
}

}  // namespace
}  // namespace sorvane::app::windows
