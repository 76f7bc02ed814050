#include "cli/busy.h"
#include "state/compact_json.h"

#include <nlohmann/json.hpp>

namespace sorvane::app::cli {

BusyGuard::~BusyGuard() {
  if (state_) release_busy(*shell_, *state_);
}

namespace {

std::string busy_text(const std::string& running) {
  return "sorvane is busy (" + running + "); try again when it finishes";
}

}  // namespace

std::optional<std::string> busy_refusal(state::AppState& state) {
  std::lock_guard lock(state.busy_mu);
  if (state.busy) return busy_text(*state.busy);
  return std::nullopt;
}

Result<BusyGuard, std::string> take_busy(Shell& shell, state::AppState& state, const std::string& name) {
  std::lock_guard lock(state.busy_mu);
  if (state.busy) return fail(busy_text(*state.busy));
  state.busy = name;
  nlohmann::json payload = {{"busy", name}};
  shell.emit("sorv://busy", state::compact_json(payload));
  return BusyGuard(shell, state);
}

void release_busy(Shell& shell, state::AppState& state) {
  {
    std::lock_guard lock(state.busy_mu);
    state.busy.reset();
  }
  shell.emit("sorv://busy", R"({"busy":null})");
}

}  // namespace sorvane::app::cli
