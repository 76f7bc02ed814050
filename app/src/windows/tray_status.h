#pragma once
// The tray's title (the used share of the home volume, "73%") and tooltip
// ("sorvane · 250.0 GB free", and "· {} GB safe to reclaim" after a usable
// scan), kept in step with the disk and the last scan.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "disk_usage.h"
#include "shell.h"
#include "state/app_state.h"

namespace sorvane::app::windows {

struct TrayTexts {
  std::string title;
  std::string tooltip;
  bool operator==(const TrayTexts&) const = default;
};

// The sum of `size_bytes` over the REMOVABLE findings of a stored scan
// (non-negative whole numbers only); none unless the scan is an object
// whose "report" is an object holding a "findings" array.
std::optional<std::uint64_t> reclaimable_bytes(const nlohmann::json* last_scan);

TrayTexts tray_texts(const DiskUsage& usage, std::optional<std::uint64_t> reclaimable);

// Measures the home volume and reads last-scan.json; without a tray or a
// measurement nothing changes. Any thread.
void refresh_tray(Shell& shell, state::AppState& state,
                  const MeasureFn& measure = disk_usage);

}  // namespace sorvane::app::windows
