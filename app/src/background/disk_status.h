#pragma once
// The disk trend the web UI shows (`DiskStatus`): the current sample's size,
// free space and used share, the growth of the used space per day fitted
// over the last 7 days, the days until full, and a thinned series of past
// samples for the chart. Pure: the caller measures and reads the history.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "background/disk_samples.h"
#include "disk_usage.h"

namespace sorvane::app::background {

struct DiskStatus {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
  double used_percent = 0;
  std::optional<double> rate_per_day;  // bytes per day, negative when usage shrank
  std::optional<double> days_to_full;  // only while growing by more than 200 MB a day
  std::vector<std::pair<std::int64_t, std::uint64_t>> series;  // (ts, used bytes)
};

// `history` in file order (it may already end with `current`); `current` is
// the sample just taken.
DiskStatus fill_rate(const std::vector<DiskSample>& history, const DiskSample& current);

// {"total":..,"free":..,"usedPercent":..,"ratePerDay":..,"daysToFull":..,"series":[[ts,used],..]},
// compact; absent and non-finite numbers are null.
std::string serialize_disk_status(const DiskStatus& status);

// A fresh status for `bootstrap` and `disk_status`: measures `home`, reads
// the data folder's history, takes the current sample at `now`. Nothing when
// the volume cannot be measured. Writes nothing.
std::optional<DiskStatus> disk_status_now(const std::string& home, const std::string& data_dir,
                                          std::int64_t now, const MeasureFn& measure = disk_usage);

}  // namespace sorvane::app::background
