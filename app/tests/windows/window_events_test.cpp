/*
 * Drives the window, tray and quit handling against a fake shell that records window calls, events
 * and exits, so their order and number can be compared exactly. The ending tests turn on the
 * state's one busy slot: a job takes it through a guard, a pending end waits until that guard is
 * released, and the slot then reads "quitting" and refuses new jobs. Plain window tests build a
 * bare state; those for the ways to quit use the application fixture.
 */
#include "windows/window_events.h"

#include <gtest/gtest.h>

#include "../commands/app_fixture.h"
#include "cli/busy.h"
#include "fake_shell.h"
#include "startup/tray_menu.h"
#include "windows/navigate.h"
#include "windows/popover.h"

namespace sorvane::app::windows {
namespace {

// Copies the matching events in the order they were sent, whichever window they were meant for.
std::vector<EmittedEvent> named(FakeShell& shell, const std::string& event) {
  std::vector<EmittedEvent> out;
  for (auto& e : shell.events())
    if (e.event == event) out.push_back(e);
  return out;
}

// The state as setup makes it; nothing here touches its folders.
state::AppState idle_state() { return {"/nonexistent/data", "/nonexistent", state::default_settings(), false}; }

// A true result means the event was taken over and the window must not close by itself; false
// leaves it to its normal course. The log at the end also proves that closing the popover and main
// losing focus moved no window.
TEST(Windows, ClosingMainHidesItAndThePopoverHidesOnFocusLoss) {
  FakeShell shell;
  state::AppState state = idle_state();
  ASSERT_FALSE(shell.create_tray(TraySpec{}));
  shell.set_tray_host(true);
  EXPECT_TRUE(handle_window_event(shell, &state, "main", WindowEvent::close_requested));
  EXPECT_FALSE(shell.is_window_visible("main").value());
  EXPECT_FALSE(handle_window_event(shell, &state, "popover", WindowEvent::close_requested));  // not intercepted
  shell.show_window("popover");
  EXPECT_FALSE(handle_window_event(shell, &state, "popover", WindowEvent::focus_lost));
  EXPECT_FALSE(shell.is_window_visible("popover").value());
  EXPECT_FALSE(handle_window_event(shell, &state, "main", WindowEvent::focus_lost));
  EXPECT_EQ(shell.window_log(), (std::vector<std::string>{"hide main", "show popover", "hide popover"}));
}

// Hiding main needs both a tray and a host that shows it, since otherwise no icon would be left to
// bring the window back. The close is taken over in all four cases; what differs is whether the
// window is hidden or the application exits with code 0.
TEST(Windows, ClosingMainQuitsUnlessATrayHostShowsTheIcon) {
  struct Case {
    bool tray, host;
    bool hides;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                        Case{false, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "tray " << c.tray << ", host " << c.host);
    FakeShell shell;
    state::AppState state = idle_state();
    if (c.tray) {
      ASSERT_FALSE(shell.create_tray(TraySpec{}));
    }
    shell.set_tray_host(c.host);
    EXPECT_TRUE(handle_window_event(shell, &state, "main", WindowEvent::close_requested));
    EXPECT_EQ(shell.exit_code(), c.hides ? std::nullopt : std::optional<int>(0));
    EXPECT_EQ(shell.window_log(), c.hides ? std::vector<std::string>{"hide main"} : std::vector<std::string>{});
  }
}

// A job holding the slot as its flow does, until reset.
std::optional<cli::BusyGuard> hold_slot(Shell& shell, state::AppState& state, const std::string& job) {
  // Gives nullopt when the slot is already taken. The guard is moved into an optional so that a
  // test can end the job at a chosen moment with reset().
  auto taken = cli::take_busy(shell, state, job);
  if (!taken) return std::nullopt;
  return std::optional<cli::BusyGuard>(std::move(*taken));
}

// `busy` is shared between threads, so it is read under its mutex and returned as a copy that
// stays valid after the lock is gone.
std::optional<std::string> slot(state::AppState& state) {
  std::lock_guard lock(state.busy_mu);
  return state.busy;
}

// Without a tray host, closing main is "Quit sorvane" once no job runs.
TEST(Ending, ClosingMainWithoutATrayHostEndsTheAppOnlyWhenTheJobIsOver) {
  // The empty name stands for no job. With a job, closing main only hides it and the exit comes
  // from releasing the guard; without one, the exit comes from the close itself. Both paths meet
  // in the same checks below.
  for (const std::string job : {"", "scan", "reclaim", "rule", "undo"}) {
    SCOPED_TRACE("job " + job);
    FakeShell shell;
    state::AppState state = idle_state();
    ASSERT_FALSE(shell.create_tray(TraySpec{}));
    auto guard = job.empty() ? std::nullopt : hold_slot(shell, state, job);
    ASSERT_EQ(guard.has_value(), !job.empty());

    EXPECT_TRUE(handle_window_event(shell, &state, "main", WindowEvent::close_requested));
    if (!job.empty()) {
      EXPECT_EQ(shell.window_log(), std::vector<std::string>{"hide main"});
      EXPECT_EQ(shell.exit_code(), std::nullopt) << "a closed window stopped the job";
      EXPECT_EQ(slot(state), job);
      guard.reset();
    }
    EXPECT_EQ(shell.exit_code(), 0);
    EXPECT_EQ(shell.exit_calls(), 1);
    // Nothing starts in the moments before the end, and the page is not
    // told the slot is free.
    EXPECT_FALSE(cli::take_busy(shell, state, "undo").ok());
    EXPECT_EQ(slot(state), "quitting");
    for (const auto& e : shell.events()) EXPECT_NE(e.payload_json, R"({"busy":null})");
  }
}

TEST(Ending, ASecondLaunchDuringTheJobKeepsTheAppRunning) {
  FakeShell shell;
  state::AppState state = idle_state();
  // No tray exists here, so the close below asks for the end of the application and has to wait
  // for this guard.
  auto guard = hold_slot(shell, state, "reclaim");
  EXPECT_TRUE(handle_window_event(shell, &state, "main", WindowEvent::close_requested));
  on_second_launch(shell, &state);
  EXPECT_TRUE(shell.window("main").visible);
  guard.reset();
  // The second launch has withdrawn the pending end, so releasing the job frees the slot instead
  // of exiting.
  EXPECT_EQ(shell.exit_code(), std::nullopt);
  // The guard made here is a temporary that dies with this statement, so the slot is free again
  // before the next close.
  EXPECT_TRUE(cli::take_busy(shell, state, "scan").ok()) << "the slot is free again";

  // Closed again when nothing runs, it ends at once.
  EXPECT_TRUE(handle_window_event(shell, &state, "main", WindowEvent::close_requested));
  EXPECT_EQ(shell.exit_code(), 0);
}

// A rule's `lastRun` is stamped after its slot is freed: without the stamp
// it would run again at the next start.
TEST(Ending, ClosingDuringARuleWaitsForItsStamp) {
  FakeShell shell;
  state::AppState state = idle_state();
  // Made before the slot is taken and reset after it is freed, so it covers the gap between the
  // two. The end must wait for both: releasing the guard alone leaves the exit code unset, and
  // this reset then brings the single exit.
  std::optional<cli::FinishingJob> rule_run(std::in_place, shell, state);
  auto guard = hold_slot(shell, state, "rule");
  EXPECT_TRUE(handle_window_event(shell, &state, "main", WindowEvent::close_requested));
  guard.reset();
  EXPECT_EQ(shell.exit_code(), std::nullopt);
  rule_run.reset();
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_EQ(shell.exit_calls(), 1);
}

// "Quit sorvane" and `quit` end at once, cutting a scan or cleanup as they
// always did, but never an undo: it ends first, with the windows hidden.
TEST(Ending, QuitWaitsOnlyForAnUndo) {
  using Way = std::function<void(testing::AppFixture&)>;
  // Both ways run against the same jobs, so the tray entry and the command cannot drift apart. The
  // command answers with the JSON text null.
  const std::pair<const char*, Way> ways[] = {
      {"tray", [](testing::AppFixture& f) { startup::handle_tray_menu_event(f.app, "quit"); }},
      {"command", [](testing::AppFixture& f) { EXPECT_EQ(f.call("quit"), "null"); }},
  };
  for (const auto& [way, quit] : ways) {
    for (const std::string job : {"", "scan", "rule", "undo"}) {
      SCOPED_TRACE(std::string(way) + ", job " + job);
      testing::AppFixture f;
      f.make_state();
      // Shown first, so that the undo case can prove that quitting hides it.
      f.shell.window("popover").visible = true;
      auto guard = job.empty() ? std::nullopt : hold_slot(f.shell, *f.app.state, job);
      quit(f);
      if (job == "undo") {
        EXPECT_EQ(f.shell.exit_code(), std::nullopt) << "Quit cut the undo";
        EXPECT_FALSE(f.shell.window("main").visible);
        EXPECT_FALSE(f.shell.window("popover").visible);
        guard.reset();
      } else {
        EXPECT_EQ(f.shell.exit_code(), 0);
        guard.reset();  // the cut job ends on its way out, if at all
      }
      EXPECT_EQ(f.shell.exit_code(), 0);
      // For a job that was cut, the guard is released after the exit; that release must neither
      // exit a second time nor clear "quitting" from the slot.
      EXPECT_EQ(f.shell.exit_calls(), 1);
      EXPECT_EQ(slot(*f.app.state), "quitting");
    }
  }
}

TEST(Windows, LeftClickTogglesThePopoverIntoTheTopRightCorner) {
  FakeShell shell;
  // A monitor that does not start at zero shows that its offset is added: 1920 + 2560 - 380 puts
  // the left edge at 4100.
  shell.window("popover").monitor = Rect{1920, 0, 2560, 1440};
  TrayIconEvent right{TrayIconEvent::Kind::click, TrayIconEvent::Button::right, TrayIconEvent::State::up};
  TrayIconEvent press{TrayIconEvent::Kind::click, TrayIconEvent::Button::left, TrayIconEvent::State::down};
  TrayIconEvent dbl{TrayIconEvent::Kind::double_click, TrayIconEvent::Button::left, TrayIconEvent::State::up};
  // Only the release of a left click toggles. Reacting to the press or the double click as well
  // would toggle more than once for one gesture.
  for (const auto& e : {right, press, dbl}) handle_tray_icon_event(shell, e);
  EXPECT_TRUE(shell.window_log().empty());

  // An event with its default values is the one that toggles: this first one shows the popover,
  // the next one hides it.
  handle_tray_icon_event(shell, TrayIconEvent{});
  auto& pop = shell.window("popover");
  EXPECT_TRUE(pop.visible);
  EXPECT_TRUE(pop.focused);
  EXPECT_EQ(pop.x, 1920 + 2560 - 380);
  EXPECT_EQ(pop.y, 0);
  EXPECT_EQ(named(shell, "sorv://popover-shown"), (std::vector<EmittedEvent>{{"popover", "sorv://popover-shown", "null"}}));

  handle_tray_icon_event(shell, TrayIconEvent{});
  EXPECT_FALSE(shell.window("popover").visible);
  // Still one event, because hiding the popover does not announce anything.
  EXPECT_EQ(named(shell, "sorv://popover-shown").size(), 1u);
}

TEST(Windows, PlacementIsRetriedOnceAndAFailedOneStillShows) {
  FakeShell shell;
  // Both the first move and its one retry fail, and the popover is shown and focused all the same,
  // wherever it is.
  shell.fail_moves(2);
  // With its visibility unknown the popover is treated as hidden, so the toggle shows it.
  shell.window("popover").visibility_unknown = true;
  toggle_popover(shell);
  EXPECT_EQ(shell.window_log(), (std::vector<std::string>{"move popover 1540,0", "move popover 1540,0", "show popover",
                                                          "focus popover"}));
  FakeShell no_monitor;
  no_monitor.window("popover").monitor.reset();
  // Without a monitor there is no corner to compute, and placing reports an error.
  EXPECT_TRUE(place_popover(no_monitor).has_value());
  FakeShell no_popover;
  no_popover.remove_window("popover");
  toggle_popover(no_popover);
  EXPECT_TRUE(no_popover.window_log().empty());
}

// View names are matched exactly, including case. An unknown, empty or absent view still brings
// main forward and just sends no event.
TEST(Windows, MainComesForwardAndOnlyKnownViewsAreSent) {
  struct Case {
    std::optional<std::string> view;
    bool navigates;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{"overview", true}, Case{"settings", true},
                        Case{"Overview", false}, Case{"../x", false}, Case{"", false}}) {
    FakeShell shell;
    // Main starts hidden and minimised and the popover visible, so each of the four logged steps
    // has something to change; the log also fixes their order, with the popover going first.
    shell.window("main").visible = false;
    shell.window("main").minimized = true;
    shell.window("popover").visible = true;
    show_main_and_navigate(shell, c.view);
    EXPECT_EQ(shell.window_log(),
              (std::vector<std::string>{"hide popover", "show main", "unminimize main", "focus main"}));
    auto nav = named(shell, "sorv://navigate");
    ASSERT_EQ(nav.size(), c.navigates ? 1u : 0u) << c.view.value_or("(none)");
    if (c.navigates) {
      // The target is empty here, while the popover's event names its window, and the payload is
      // the view as a quoted JSON string.
      EXPECT_EQ(nav[0], (EmittedEvent{"", "sorv://navigate", "\"" + *c.view + "\""}));
    }
  }
}

TEST(Windows, ASecondLaunchRaisesMainWithoutNavigating) {
  FakeShell shell;
  shell.window("main").visible = false;
  // A null state is accepted: main is still raised.
  on_second_launch(shell, nullptr);
  EXPECT_TRUE(shell.window("main").visible);
  EXPECT_TRUE(named(shell, "sorv://navigate").empty());
}

TEST(Windows, EmitToWindowRefusesInvalidNames) {
  FakeShell shell;
  EXPECT_FALSE(emit_to_window(shell, "main", "sorv://open-reclaim", "null"));
  // Success gives an empty optional and a refusal gives the message. The space makes the name
  // invalid, and the refused event must not reach the shell, so only the first one is recorded.
  EXPECT_EQ(emit_to_window(shell, "main", "sorv://bad name", "null"), "invalid event name `sorv://bad name`");
  EXPECT_EQ(shell.events(), (std::vector<EmittedEvent>{{"main", "sorv://open-reclaim", "null"}}));
}

}  // namespace
}  // namespace sorvane::app::windows
