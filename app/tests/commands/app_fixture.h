#pragma once
// An application on the FakeShell for command, window and start-up tests:
// a temporary home and data folder, the state as setup builds it, and
// threads recorded by name instead of started unless a test lets them run.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/invoke_handler.h"
#include "fake_shell.h"
#include "fixture.h"
#include "process_watch.h"
#include "app.h"
#include "state/settings.h"

namespace sorvane::app::testing {

class AppFixture {
 public:
  AppFixture()
      : home_("HOME", dir.mkdir("home")), data_("XDG_DATA_HOME", dir.mkdir("data")),
        state_home_("XDG_STATE_HOME", dir.mkdir("state")), example_("SORVANE_EXAMPLE_DATA", std::nullopt),
        app(shell) {
    data_dir = dir.mkdir("data/dev.sorvane.app");
    app.spawn = [this](std::function<void()> body, const std::string& name) {
      std::lock_guard lock(mu_);
      spawned.push_back(name);
      if (run_threads) std::thread(std::move(body)).detach();
      return true;
    };
    shell.set_command_handler([this](CommandCall call, ReplyFn reply) {
      const std::string name = call.command;
      if (!commands::invoke_handler(app, std::move(call), reply)) reply(CommandReply::error(commands::unknown_command(name)));
    });
  }

  void make_state(state::Settings settings = state::default_settings(), bool example = false) {
    app.state = std::make_unique<state::AppState>(data_dir, dir.path() + "/home", std::move(settings), example);
  }

  // The reply's text; "ERR " before an error reply.
  std::string call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                   const std::string& window = "main") {
    auto r = shell.call(window, command, std::move(args));
    if (!r) return "NO REPLY";
    return r->ok ? r->text : "ERR " + r->text;
  }

  std::vector<std::string> threads() {
    std::lock_guard lock(mu_);
    return spawned;
  }

  sorvane::testing::TempDir dir;
  std::string data_dir;

 private:
  sorvane::testing::ScopedEnv home_, data_, state_home_, example_;
  std::mutex mu_;

 public:
  FakeShell shell;
  App app;
  bool run_threads = false;
  std::vector<std::string> spawned;
};

}  // namespace sorvane::app::testing
