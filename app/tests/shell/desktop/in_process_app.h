#pragma once
// The whole application in the test's own process: its real start-up on a
// shell of the test's making (a GtkShell that also records or calls what a
// test needs, with a `started` promise kept when setup is done), the tests
// on a thread of their own once it is, and the application ended with their
// status. The program then leaves as sorvane-app does: its detached threads
// run on to the very end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "context/app_context.h"
#include "context/asset_table.h"
#include "startup/run.h"

template <class TestShell>
[[noreturn]] void run_app_then_tests(const char* who, TestShell*& shell_out) {
  using namespace std::chrono_literals;
  std::thread tests;
  sorvane::app::startup::RunParts parts;
  parts.build_context = [](std::string* thread_error) {
    return sorvane::app::context::build_context_on_big_stack(sorvane::app::context::compiled_assets(), thread_error);
  };
  parts.make_shell = [&](sorvane::app::context::AppContext ctx) -> std::unique_ptr<sorvane::app::Shell> {
    auto shell = std::make_unique<TestShell>(std::move(ctx));
    shell_out = shell.get();
    tests = std::thread([who, &shell_out, started = shell->started.get_future()]() mutable {
      if (started.wait_for(60s) != std::future_status::ready) {
        std::fprintf(stderr, "%s: the application never finished its setup\n", who);
        std::fflush(nullptr);
        std::_Exit(1);
      }
      shell_out->exit(RUN_ALL_TESTS());
    });
    return shell;
  };
  const int status = sorvane::app::startup::run(parts);
  tests.join();
  std::fflush(nullptr);
  std::_Exit(status);
}
