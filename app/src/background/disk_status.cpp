/*
 * Computes the disk trend from stored samples and a fresh measurement, and prints it as JSON.
 * disk_status_now measures first and reads the history only if that worked; fill_rate then derives
 * the used share, the slope and the chart series. The fit sees only samples from the history, not
 * the current one unless it is already stored there.
 */
#include "background/disk_status.h"

#include <algorithm>

#include <fmt/format.h>

#include "background/json_number.h"

namespace sorvane::app::background {

namespace {

constexpr std::int64_t kTrendWindowSecs = 604800;
constexpr std::int64_t kMinTrendSpanSecs = 21600;
constexpr double kFillingBytesPerDay = 200000000.0;
constexpr std::size_t kSeriesPoints = 200;

// Least-squares slope of used bytes over days; nothing when x does not vary.
std::optional<double> used_slope_per_day(const std::vector<const DiskSample*>& window) {
  double n = static_cast<double>(window.size());
  double sum_x = 0, sum_y = 0;
  for (const DiskSample* s : window) {
    sum_x += static_cast<double>(s->ts) / 86400.0;
    sum_y += static_cast<double>(used_bytes(*s));
  }
  double mean_x = sum_x / n, mean_y = sum_y / n;
  double sxx = 0, sxy = 0;
  for (const DiskSample* s : window) {
    // Working from the means keeps the squares small. Used 10, 20 and 30 GB on days 0, 1 and 2
    // give sxx 2 and sxy 20, so 10 GB a day.
    double dx = static_cast<double>(s->ts) / 86400.0 - mean_x;
    sxx += dx * dx;
    sxy += dx * (static_cast<double>(used_bytes(*s)) - mean_y);
  }
  if (!(sxx > 0)) return std::nullopt;
  return sxy / sxx;
}

}  // namespace

DiskStatus fill_rate(const std::vector<DiskSample>& history, const DiskSample& current) {
  DiskStatus status;
  status.total = current.total;
  status.free = current.free;
  std::uint64_t used = used_bytes(current);
  status.used_percent =
      current.total == 0 ? 0.0 : static_cast<double>(used) * 100.0 / static_cast<double>(current.total);

  // 128-bit so that a sample dated near either end of the range cannot wrap.
  const __int128 since = static_cast<__int128>(current.ts) - kTrendWindowSecs;
  std::vector<const DiskSample*> window;
  for (const DiskSample& s : history)
    if (s.ts >= since) window.push_back(&s);
  // Fewer than three samples, or less than six hours between the first and last, leave the rate
  // absent. The span relies on file order being time order.
  if (window.size() >= 3 &&
      static_cast<__int128>(window.back()->ts) - window.front()->ts >= kMinTrendSpanSecs) {
    status.rate_per_day = used_slope_per_day(window);
    // The threshold also keeps the divisor positive. With 20 GB free and 10 GB a day, days_to_full
    // is 2.
    if (status.rate_per_day && *status.rate_per_day > kFillingBytesPerDay)
      status.days_to_full = static_cast<double>(current.free) / *status.rate_per_day;
  }

  // Integer division makes kSeriesPoints a rough target: 1000 samples give step 5 and 200 points,
  // but 399 give step 1 and all 399 points.
  std::size_t step = std::max<std::size_t>(1, history.size() / kSeriesPoints);
  for (std::size_t i = 0; i < history.size(); i += step)
    status.series.emplace_back(history[i].ts, used_bytes(history[i]));
  status.series.emplace_back(current.ts, used);
  return status;
}

std::string serialize_disk_status(const DiskStatus& s) {
  std::string out = fmt::format(R"({{"total":{},"free":{},"usedPercent":{},"ratePerDay":{},"daysToFull":{},"series":[)",
                                s.total, s.free, json_number(s.used_percent), json_number(s.rate_per_day),
                                json_number(s.days_to_full));
  for (std::size_t i = 0; i < s.series.size(); ++i)
    out += fmt::format("{}[{},{}]", i ? "," : "", s.series[i].first, s.series[i].second);
  out += "]}";
  return out;
}

std::optional<DiskStatus> disk_status_now(const std::string& home, const std::string& data_dir,
                                          std::int64_t now, const MeasureFn& measure) {
  auto usage = measure(home);
  if (!usage) return std::nullopt;
  return fill_rate(read_disk_samples(data_dir), DiskSample{now, usage->total, usage->free});
}

}  // namespace sorvane::app::background
