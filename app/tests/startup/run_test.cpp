#include "startup/run.h"

#include <gtest/gtest.h>

#include "data_folder.h"
#include "fake_shell.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::app::startup {
namespace {

// Only the context builder differs between tests. The spawner reports success without calling the
// function it is given, so no background work runs beside the checks.
RunParts parts_with(std::function<std::optional<context::AppContext>(std::string*)> build) {
  RunParts parts;
  parts.build_context = std::move(build);
  parts.make_shell = [](context::AppContext) -> std::unique_ptr<Shell> { return std::make_unique<FakeShell>(); };
  parts.spawn = [](std::function<void()>, const std::string&) { return true; };
  return parts;
}

TEST(RunDeath, AContextThatFailsToBuildExits101) {
  EXPECT_EXIT(std::exit(run(parts_with([](std::string*) { return std::nullopt; }))), ::testing::ExitedWithCode(101),
              "sorvane: building the generated context panicked");
  // The reason the builder writes through its string argument must appear on the line after the
  // panic heading.
  EXPECT_EXIT(std::exit(run(parts_with([](std::string* e) {
                *e = "unable to create thread with 8MiB stack";
                return std::nullopt;
              }))),
              ::testing::ExitedWithCode(101), "panicked at .*\nunable to create thread with 8MiB stack");
}

TEST(RunDeath, NoDataFolderEndsSetupOnStderrOnly) {
  sorvane::testing::TempDir dir;
  sorvane::testing::ScopedEnv home("HOME", ""), data("XDG_DATA_HOME", "relative");
  // A user the password database gives no home, whoever runs the test.
  const PasswordHomeLookup real = set_password_home_lookup([] { return std::optional<std::string>(); });
  EXPECT_FALSE(data_folder());
  EXPECT_EXIT(std::exit(run(parts_with([](std::string*) { return context::AppContext{}; }))),
              ::testing::ExitedWithCode(101), "thread 'main' panicked at .*\nFailed to setup app: no data folder");
  // EXPECT_EXIT runs its statement in a child process, so the replaced lookup is still set here
  // and would reach later tests.
  set_password_home_lookup(real);
}

TEST(Run, QuitEndsTheLoopWithZero) {
  sorvane::testing::TempDir dir;
  sorvane::testing::ScopedEnv home("HOME", dir.mkdir("home")), data("XDG_DATA_HOME", dir.mkdir("data"));
  FakeShell* fake = nullptr;
  RunParts parts = parts_with([](std::string*) { return context::AppContext{}; });
  parts.make_shell = [&fake](context::AppContext) -> std::unique_ptr<Shell> {
    auto shell = std::make_unique<FakeShell>();
    // run() takes ownership of the shell; this borrowed pointer needs it alive after run()
    // returns.
    fake = shell.get();
    return shell;
  };
  // FakeShell::run returns right after setup: quit from the tray first.
  EXPECT_EQ(run(parts), 0);
  ASSERT_TRUE(fake);
  fake->choose_tray_item("quit");
  EXPECT_EQ(fake->exit_code(), 0);
  EXPECT_EQ(fake->call("main", "no_such")->text, "Command no_such not found");
}

}  // namespace
}  // namespace sorvane::app::startup
