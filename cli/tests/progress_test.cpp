/*
 * Tests both ways of showing progress: JSON event lines for programs, and a spinner line for
 * people. The JSON tests drive `JsonProgress` with a clock they move by hand and collect each line
 * it writes, so timings are exact and nothing sleeps. `Reporter` is covered where it passes
 * warnings on to the JSON side. The spinner tests call `render` with a frame number and a terminal
 * width and compare the whole string, so they need no terminal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "term/progress.h"

namespace sorvane::cli::term {
namespace {

using namespace std::chrono_literals;

// Supplies the clock and the sink through lambdas that capture `this`. A test changes `now_`,
// calls `json_` and reads the results from `lines_`.
class JsonEvents : public ::testing::Test {
 protected:
  JsonEvents()
      : json_("~/code", [this] { return now_; }, [this](std::string_view line) { lines_.emplace_back(line); }) {}

  // Declared before `json_`, as is `lines_`, so that both exist before its constructor runs and
  // outlive it. Its callbacks use them.
  std::chrono::steady_clock::time_point now_{};
  std::vector<std::string> lines_;
  JsonProgress json_;
};

TEST_F(JsonEvents, QuickPhaseSendsItsFinalCountOnce) {
  now_ += 5ms;
  json_.start(Phase::Walk, std::nullopt);
  json_.advance(3);
  json_.advance(4);
  // Only 20 ms after the start, so neither advance was sent on its own. `finish` must send the
  // sum, 3 + 4 = 7, or the count would be lost.
  now_ += 20ms;
  json_.finish(Phase::Walk);
  EXPECT_THAT(lines_, ::testing::ElementsAre(
                          "{\"elapsed_ms\":5,\"event\":\"phase_start\",\"label\":\"Looking for repositories in "
                          "~/code\",\"phase\":\"walk\",\"total\":null,\"type\":\"progress\"}\n",
                          "{\"done\":7,\"elapsed_ms\":25,\"event\":\"advance\",\"phase\":\"walk\",\"total\":null,"
                          "\"type\":\"progress\"}\n",
                          "{\"elapsed_ms\":25,\"event\":\"phase_finish\",\"phase\":\"walk\",\"type\":\"progress\"}\n"));
}

TEST_F(JsonEvents, AdvanceIsLimitedPerPhaseAndFollowsTheLatestPhase) {
  json_.advance(9);  // before any phase: dropped
  json_.start(Phase::Size, 10);
  json_.advance(1);
  now_ += 100ms;
  json_.advance(1);  // 100 ms after the start: sent with 2
  now_ += 50ms;
  json_.advance(1);  // too soon
  // Size is still open. Git becomes the latest phase and receives the counts until it finishes,
  // then size takes over again with its own count and timer.
  json_.start(Phase::Git, std::nullopt);
  json_.advance(5);  // counts toward git
  json_.finish(Phase::Git);
  now_ += 60ms;
  json_.advance(1);  // back on size: 110 ms since its last event
  // The count of 4 went out just before, so finishing adds no second advance event.
  json_.finish(Phase::Size);
  json_.finish(Phase::Gh);  // never started
  std::vector<std::string> got;
  for (const auto& l : lines_) {
    auto j = Json::parse(l);
    // Each event is reduced to name, phase and count, which keeps the expected order readable.
    std::string s = j["event"].get<std::string>() + ":" + j.value("phase", "");
    if (j.contains("done")) s += ":" + std::to_string(j["done"].get<std::uint64_t>());
    got.push_back(s);
  }
  EXPECT_THAT(got, ::testing::ElementsAre("phase_start:size", "advance:size:2", "phase_start:git", "advance:git:5",
                                          "phase_finish:git", "advance:size:4", "phase_finish:size",
                                          "phase_finish:gh"));
  EXPECT_EQ(Json::parse(lines_[1])["total"], 10);
}

TEST_F(JsonEvents, PhaseWithoutAdvanceAndRestartedPhase) {
  json_.start(Phase::Analyze, 3);
  json_.advance(2);
  // The 2 counted so far was never sent and is dropped with the old state. With a count of 0,
  // `finish` sends no advance, which leaves two starts and one finish.
  json_.start(Phase::Analyze, 3);  // replaces the state: count back to 0
  json_.finish(Phase::Analyze);
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(Json::parse(lines_[2])["event"], "phase_finish");
}

TEST_F(JsonEvents, DetectorMessageWarningPlanAndItemEvents) {
  Finding f;
  f.id = "npm";
  f.category = Category::PackageCaches;
  f.path = "/h/.npm";
  json_.detector_finished("npm", Category::PackageCaches, 1, std::nullopt);
  json_.detector_finished("git", Category::Worktrees, 0, std::string("boom"));
  json_.detector_findings("npm", Category::PackageCaches, {f});
  json_.message("hello");
  json_.warning("careful");
  json_.plan(2, 300);
  // The index counts from zero: this is the first of two items. The result object is nested in the
  // event as given.
  json_.item(0, 2, "npm", Json{{"outcome", "done"}});
  EXPECT_EQ(lines_[0],
            "{\"category\":\"package_caches\",\"elapsed_ms\":0,\"error\":null,\"event\":\"detector\",\"findings\":1,"
            "\"id\":\"npm\",\"type\":\"progress\"}\n");
  EXPECT_EQ(Json::parse(lines_[1])["error"], "boom");
  auto findings = Json::parse(lines_[2]);
  // Parsing both sides compares contents and leaves key order out of it.
  EXPECT_EQ(findings["findings"][0], Json::parse(to_json(f).dump()));
  EXPECT_EQ(lines_[3], "{\"elapsed_ms\":0,\"event\":\"message\",\"message\":\"hello\",\"type\":\"progress\"}\n");
  EXPECT_EQ(lines_[4], "{\"elapsed_ms\":0,\"event\":\"warning\",\"message\":\"careful\",\"type\":\"progress\"}\n");
  EXPECT_EQ(lines_[5], "{\"bytes\":300,\"elapsed_ms\":0,\"event\":\"plan\",\"items\":2,\"type\":\"progress\"}\n");
  EXPECT_EQ(lines_[6],
            "{\"elapsed_ms\":0,\"event\":\"item\",\"id\":\"npm\",\"index\":0,\"result\":{\"outcome\":\"done\"},"
            "\"total\":2,\"type\":\"progress\"}\n");
}

TEST_F(JsonEvents, ReporterRoutesWarningsToEvents) {
  // A separate `JsonProgress`, owned by the reporter, writes into the fixture's `lines_`; `json_`
  // is not used here. With an empty root text the label loses its " in ..." part.
  auto r = Reporter::with_json(std::make_unique<JsonProgress>(
      "", [this] { return now_; }, [this](std::string_view l) { lines_.emplace_back(l); }));
  r->start(Phase::Walk, std::nullopt);
  // Painting is on, yet with a JSON reporter the warning becomes an event and not a coloured line.
  Reporter::warn(r.get(), Painter(true), "x");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(Json::parse(lines_[0])["label"], "Looking for repositories");
  EXPECT_EQ(Json::parse(lines_[1])["event"], "warning");
}

TEST(WarningLine, PlainAndPainted) {
  EXPECT_EQ(Reporter::warning_line(Painter(false), "w"), "warning: w\n");
  // Only the word "warning:" is coloured; the reset comes before the message.
  EXPECT_EQ(Reporter::warning_line(Painter(true), "w"), "\x1b[33;1mwarning:\x1b[0m w\n");
}

TEST(PhaseLabels, Table) {
  // Only the walk label of these three mentions the roots; the others ignore the second argument.
  EXPECT_EQ(phase_label(Phase::Walk, "~, /tmp"), "Looking for repositories in ~, /tmp");
  EXPECT_EQ(phase_label(Phase::IgnoreCheck, "x"), "Checking ignored artifacts");
  EXPECT_EQ(phase_label(Phase::Gh, "x"), "Asking GitHub about squash merges");
}

TEST(SpinnerLine, CountAndBarForms) {
  Spinner s(Painter(false));
  s.start_phase("Looking for repositories", std::nullopt);
  s.advance(1234);
  // Without a total the line shows a plain count with thousands separators, and no bar.
  EXPECT_EQ(s.render(0, 200), "  ⠋ Looking for repositories 1,234 folders");
  // A new phase starts again at zero, so the bar reads 2/8 and not 1,236. 2 of 8 fills a quarter:
  // six full cells and the tip.
  s.start_phase("Measuring disk usage", 8);
  s.advance(2);
  EXPECT_EQ(s.render(1, 200), "  ⠙ Measuring disk usage         ━━━━━━╸───────────────── 2/8");
  s.finish_and_clear();
}

// A line wider than the terminal wraps, and every redraw then leaves a copy
// behind: it is cut to one column less than the width, painted or not, and
// the cut is made before painting so escape sequences never count.
TEST(SpinnerLine, CutToTheTerminalWidthInEveryMode) {
  Spinner plain(Painter(false));
  plain.start_phase("Looking for repositories in ~/a/very/long/root, ~/another/long/root", std::nullopt);
  // 29 columns for a width of 30: four for the indent and spinner, 24 for the text and one for the
  // ellipsis.
  EXPECT_EQ(plain.render(0, 30), "  ⠋ Looking for repositories…");
  plain.finish_and_clear();

  Spinner painted(Painter(true));
  painted.start_phase("Measuring disk usage", 8);
  // Same 29 visible columns as without paint. Had the escape bytes been counted, the text would be
  // cut earlier, and a cut inside a sequence could leave the colour on.
  EXPECT_EQ(painted.render(1, 30), "  \x1b[36m⠙\x1b[0m Measuring disk usage    …");
  // One less than the width would be zero here, but one column is still drawn.
  EXPECT_EQ(painted.render(1, 1), "…");
  painted.set_message("Checking caches, AI models, Docker, Xcode and editors");
  // Width 12 leaves 11 columns: four for the indent and spinner, six letters and the ellipsis.
  EXPECT_EQ(painted.render(0, 12), "  \x1b[36m⠋\x1b[0m Checki…");
  painted.finish_and_clear();
}

}  // namespace
}  // namespace sorvane::cli::term
