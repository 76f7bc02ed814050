/*
 * Runs a cleanup rule on demand against real settings in a temporary directory, with a fake shell
 * and a fake cleanup. run_rule_now looks up the rule, turns it and the settings into a CleanJob,
 * hands that to the cleanup and then stamps the rule's last run. The tests follow that stamp
 * through its three traces: the settings in memory, settings.json and the settings event. A
 * refusal has to leave all three untouched.
 */
#include "background/rule_run.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "fixture.h"
#include "state/settings_store.h"

namespace sorvane::app::background {
namespace {

using sorvane::testing::TempDir;

state::Rule rule(std::string id, std::vector<std::string> scopes) {
  state::Rule r;
  r.id = std::move(id);
  // Switched off on purpose: running by hand must work regardless of the switch.
  r.enabled = false;
  r.scopes = std::move(scopes);
  r.include_expensive = true;
  r.older_than_days = std::nullopt;
  r.schedule = {"daily", 0, 3, 0};
  return r;
}

class RuleRunTest : public ::testing::Test {
 protected:
  RuleRunTest() : state(dir.path(), "/home/u", make_settings(), false) {}
  static state::Settings make_settings() {
    state::Settings s = state::default_settings();
    s.roots = {"~/code"};
    s.dormant_days = 12;
    // The rules cover a shared id, a rule without scopes, and one whose scopes are unknown;
    // "Caches" counts as unknown because scope names are case-sensitive.
    s.github = false;
    s.rules = {rule("twin", {"caches", "artifacts"}), rule("twin", {"worktrees"}), rule("empty", {}),
               rule("unknown", {"bogus", "Caches"})};
    return s;
  }
  Result<state::ActionRecord, std::string> run(const std::string& id) {
    // The fixed clock supplies the 1700000000 that the tests expect as the last run.
    return run_rule_now(shell, state, id, cleanup, [] { return std::int64_t{1700000000}; });
  }
  std::vector<std::string> settings_events() {
    std::vector<std::string> out;
    for (auto& e : shell.events())
      if (e.event == "sorv://settings") out.push_back(e.payload_json);
    return out;
  }

  // Must stay declared before `state`, whose initializer reads dir.path(); members are built in
  // declaration order.
  TempDir dir;
  FakeShell shell;
  state::AppState state;
  std::vector<CleanJob> jobs;
  std::optional<std::string> error;
  RunCleanupFn cleanup = [this](const CleanJob& job, const std::string& trigger,
                                const std::optional<std::string>& rule_id) -> Result<state::ActionRecord, std::string> {
    // Recorded before the error is returned, so a failed cleanup still counts as one that was
    // reached.
    jobs.push_back(job);
    EXPECT_EQ(trigger, "rule");
    if (error) return fail(*error);
    state::ActionRecord r;
    r.trigger = trigger;
    r.rule_id = rule_id;
    return r;
  };
};

TEST_F(RuleRunTest, RunsTheFirstRuleOfTheIdAndStampsIt) {
  auto result = run("twin");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->rule_id, "twin");
  CleanJob want;
  // "~/code" from the settings is expanded against the home directory given to the state.
  want.roots = {"/home/u/code"};
  want.scopes = {"caches", "artifacts"};
  want.dormant_days = 12;
  want.github = false;
  want.include_expensive = true;
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], want);
  auto s = state::settings_snapshot(state);
  EXPECT_EQ(s.rules[0].last_run, 1700000000);
  EXPECT_EQ(s.rules[1].last_run, std::nullopt);
  EXPECT_FALSE(s.rules[0].enabled);  // "Run now" leaves the switch alone
  EXPECT_EQ(settings_events().size(), 1u);
  // The stamp reached the file too: loading it again gives the same settings as in memory.
  EXPECT_EQ(state::load_settings(dir.path()), s);
}

TEST_F(RuleRunTest, BusyRefusalChangesNothingOtherFailuresStamp) {
  EXPECT_EQ(run("nope").error(), "no such rule");
  EXPECT_TRUE(jobs.empty());

  // The slot taken between the check and the cleanup's own take.
  error = "sorvane is busy (scan); try again when it finishes";
  // The cleanup was reached here, yet its busy answer counts as a refusal and leaves no stamp.
  EXPECT_EQ(run("twin").error(), *error);
  EXPECT_TRUE(settings_events().empty());
  EXPECT_FALSE(sorvane::testing::read_file(dir / "settings.json").size());

  // A failure that is not a busy refusal does count as a run: the rule is stamped and the settings
  // are announced once, which makes one event in total.
  error = "sorvane wasn't found";
  EXPECT_EQ(run("twin").error(), *error);
  EXPECT_EQ(state::settings_snapshot(state).rules[0].last_run, 1700000000);
  EXPECT_EQ(settings_events().size(), 1u);
}

// A rule whose scopes name nothing known never runs: it keeps its `lastRun`,
// and while the busy slot is taken the answer is the busy text, whatever the rule.
TEST_F(RuleRunTest, RefusedRulesStampNothingAndBusyIsAnsweredFirst) {
  // The expected text comes from the function that words the refusal; a default job names no
  // scopes, so it is refused.
  const std::string unbounded = *refuse_unbounded_job(CleanJob{});
  const std::string busy = "sorvane is busy (scan); try again when it finishes";
  struct Case {
    const char* rule;
    std::optional<std::string> running;
    std::string answer;
  } cases[] = {
      {"empty", std::nullopt, unbounded},
      {"unknown", std::nullopt, unbounded},
      {"unknown", "scan", busy},
      {"empty", "scan", busy},
      {"twin", "scan", busy},
  };
  for (const Case& c : cases) {
    // The slot is already taken before the call here, so the busy answer must come without a
    // cleanup.
    state.busy = c.running;
    EXPECT_EQ(run(c.rule).error(), c.answer) << c.rule << " busy=" << c.running.value_or("-");
  }
  state.busy.reset();
  EXPECT_TRUE(jobs.empty()) << "a refused rule reaches no cleanup";
  for (const state::Rule& r : state::settings_snapshot(state).rules) EXPECT_EQ(r.last_run, std::nullopt) << r.id;
  EXPECT_TRUE(settings_events().empty());
  EXPECT_FALSE(sorvane::testing::read_file(dir / "settings.json").size());
}

}  // namespace
}  // namespace sorvane::app::background
