/*
 * Builds the application's state as one JSON object, joined by hand from parts that are already
 * serialized. bootstrap copies the settings, then reads the rest under the location, busy and
 * surge locks; disk_status returns the disk part alone through the same helper.
 */
#include "commands/bootstrap.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "background/clock.h"
#include "background/disk_status.h"
#include "background/surge.h"
#include "base/utf8.h"
#include "context/identity.h"
#include "state/cli_location.h"
#include "state/compact_json.h"
#include "state/settings_store.h"

namespace sorvane::app::commands {

using nlohmann::json;

namespace {


std::string disk_json(state::AppState& state, const MeasureFn& measure) {
  auto status = background::disk_status_now(state.home, state.data_dir, background::wall_secs(), measure);
  return status ? background::serialize_disk_status(*status) : "null";
}

}  // namespace

std::string bootstrap(state::AppState& state, const MeasureFn& measure) {
  const state::Settings settings = state::settings_snapshot(state);
  // The location stays locked while the rest is read, then busy and surge
  // join it: the reply is one moment of the state.
  std::lock_guard cli_lock(state.cli_mu);
  const std::string home = lossy_utf8(state.home);
  const auto last_scan = state.last_scan.get(state.data_dir);
  // Measured before the busy and surge locks are taken, so a slow measurement does not hold those
  // two.
  const std::string disk = disk_json(state, measure);
  // The order is location, busy, surge; code that holds several of these at once must take them in
  // the same order, or two threads can deadlock.
  std::lock_guard busy_lock(state.busy_mu);
  std::lock_guard surge_lock(state.surge_mu);

  std::string out = "{\"settings\":";
  out += state::settings_compact(settings);
  out += ",\"cli\":" + state::serialize_cli_location(state.cli);
  out += ",\"platform\":\"linux\"";
  out += ",\"home\":" + state::compact_json(json(home));
  out += ",\"appVersion\":" + state::compact_json(json(std::string(context::kAppVersion)));
  // Inserted as stored, without parsing it again, so `compact` must itself be valid JSON.
  out += ",\"lastScan\":" + (last_scan ? last_scan->compact : std::string("null"));
  out += ",\"disk\":" + disk;
  out += ",\"busy\":" + (state.busy ? state::compact_json(json(*state.busy)) : std::string("null"));
  out += ",\"surge\":" + background::serialize_surge(state.surge);
  out += "}";
  return out;
}

std::string disk_status(state::AppState& state, const MeasureFn& measure) {
  return disk_json(state, measure);
}

}  // namespace sorvane::app::commands
