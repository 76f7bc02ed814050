#include "cli/busy.h"
#include "state/compact_json.h"
#include "threads/ending_signals.h"

#include <nlohmann/json.hpp>

namespace sorvane::app::cli {

BusyGuard::~BusyGuard() {
  if (state_) release_busy(*shell_, *state_);
}

namespace {

constexpr const char* kUndo = "undo";
constexpr const char* kQuitting = "quitting";

std::string busy_text(const std::string& running) {
  return "sorvane is busy (" + running + "); try again when it finishes";
}

using End = state::AppState::End;

// With busy_mu held: true when an end that waited is due now; the slot is
// then taken for good.
bool claim_for_ending(state::AppState& state) {
  if (state.end != End::when_idle || state.jobs_finishing > 0 || state.busy) return false;
  state.busy = kQuitting;
  state.end = End::asked;
  return true;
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
  // Before the first entry moves; released with the slot.
  if (name == kUndo) threads::hold_ending_signals();
  state.busy = name;
  nlohmann::json payload = {{"busy", name}};
  shell.emit("sorv://busy", state::compact_json(payload));
  return BusyGuard(shell, state);
}

void release_busy(Shell& shell, state::AppState& state) {
  bool was_undo = false, ending = false, ended = false;
  {
    std::lock_guard lock(state.busy_mu);
    was_undo = state.busy == kUndo;
    state.busy.reset();
    ending = claim_for_ending(state);
    // Asked to exit while this job ran: nothing starts before the end.
    ended = !ending && state.end == End::asked;
    if (ended) state.busy = kQuitting;
  }
  if (!ending && !ended) shell.emit("sorv://busy", R"({"busy":null})");
  // An ending signal that waited for the undo ends the process here.
  if (was_undo) threads::release_ending_signals();
  if (ending) shell.exit(0);
}

bool end_application(Shell& shell, state::AppState& state, Ending how) {
  {
    std::lock_guard lock(state.busy_mu);
    if (state.end == End::asked) return true;
    const bool waits = how == Ending::close ? state.busy || state.jobs_finishing > 0 : state.busy == kUndo;
    if (waits) {
      state.end = End::when_idle;
      return false;
    }
    // A job that Quit does not wait for ends with the application.
    state.end = End::asked;
    if (!state.busy) state.busy = kQuitting;
  }
  shell.exit(0);
  return true;
}

void keep_running(state::AppState& state) {
  std::lock_guard lock(state.busy_mu);
  if (state.end == End::when_idle) state.end = End::running;
}

FinishingJob::FinishingJob(Shell& shell, state::AppState& state) : shell_(shell), state_(state) {
  std::lock_guard lock(state_.busy_mu);
  ++state_.jobs_finishing;
}

FinishingJob::~FinishingJob() {
  bool ending = false;
  {
    std::lock_guard lock(state_.busy_mu);
    --state_.jobs_finishing;
    ending = claim_for_ending(state_);
  }
  if (ending) shell_.exit(0);
}

}  // namespace sorvane::app::cli
