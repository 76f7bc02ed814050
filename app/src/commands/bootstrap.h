#pragma once
// What a page needs at load (`bootstrap`) and the fresh disk trend
// (`disk_status`). Both read; neither writes anything.

#include <string>

#include "disk_usage.h"
#include "state/app_state.h"

namespace sorvane::app::commands {

// BootstrapInfo, compact: settings, cli, platform, home, appVersion,
// lastScan, disk, busy, surge, in this order.
std::string bootstrap(state::AppState& state, const MeasureFn& measure = disk_usage);

// The DiskStatus of the home volume now, or null.
std::string disk_status(state::AppState& state, const MeasureFn& measure = disk_usage);

}  // namespace sorvane::app::commands
