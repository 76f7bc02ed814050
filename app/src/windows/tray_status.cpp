/*
 * Turns a disk measurement and the stored scan report into the tray's texts. refresh_tray()
 * gathers both inputs and hands them through reclaimable_bytes() and tray_texts(), which touch
 * neither shell nor state, before it sets title and tooltip.
 */
#include "windows/tray_status.h"

#include <fmt/format.h>

#include "state/app_state.h"

namespace sorvane::app::windows {

std::optional<std::uint64_t> reclaimable_bytes(const nlohmann::json* last_scan) {
  if (!last_scan || !last_scan->is_object()) return std::nullopt;
  auto report = last_scan->find("report");
  if (report == last_scan->end() || !report->is_object()) return std::nullopt;
  auto findings = report->find("findings");
  if (findings == report->end() || !findings->is_array()) return std::nullopt;
  // An empty findings array gives 0, not nullopt, so the tooltip then still has its reclaim part,
  // reading "0.0 GB".
  std::uint64_t sum = 0;
  for (const auto& f : *findings) {
    if (!f.is_object()) continue;
    auto status = f.find("status");
    auto size = f.find("size_bytes");
    if (status == f.end() || *status != "REMOVABLE" || size == f.end()) continue;
    // A whole number that is not negative: fractions and signs add nothing.
    if (size->is_number_unsigned()) {
      sum += size->get<std::uint64_t>();
    } else if (size->is_number_integer() && size->get<std::int64_t>() >= 0) {
      sum += static_cast<std::uint64_t>(size->get<std::int64_t>());
    }
  }
  return sum;
}

TrayTexts tray_texts(const DiskUsage& usage, std::optional<std::uint64_t> reclaimable) {
  // The subtraction is unsigned and would wrap to a huge number if free exceeded total.
  const std::uint64_t used = usage.free > usage.total ? 0 : usage.total - usage.free;
  // The product is taken in 128 bits because used * 100 overflows 64 bits from about 1.8e17 bytes.
  // Division truncates: 363 GB used of 500 GB is 72.6 and shows as "72%".
  const std::uint64_t percent =
      usage.total == 0 ? 0 : static_cast<std::uint64_t>((static_cast<unsigned __int128>(used) * 100) / usage.total);
  TrayTexts t;
  t.title = fmt::format("{}%", percent);
  const double free_gb = static_cast<double>(usage.free) / 1e9;
  t.tooltip = reclaimable ? fmt::format("sorvane · {:.1f} GB free · {:.1f} GB safe to reclaim", free_gb,
                                        static_cast<double>(*reclaimable) / 1e9)
                          : fmt::format("sorvane · {:.1f} GB free", free_gb);
  return t;
}

void refresh_tray(Shell& shell, state::AppState& state, const MeasureFn& measure) {
  if (!shell.has_tray()) return;
  auto usage = measure(state.home);
  if (!usage) return;
  const auto last_scan = state.last_scan.get(state.data_dir);
  TrayTexts t = tray_texts(*usage, reclaimable_bytes(last_scan ? &last_scan->bundle : nullptr));
  shell.set_tray_title(t.title);
  shell.set_tray_tooltip(t.tooltip);
}

}  // namespace sorvane::app::windows
