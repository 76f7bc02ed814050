// sorvane-app: the desktop application. Everything happens in run(); only
// `--version` and `--help` are answered before it, without a display, and a
// start on another user's data folder is refused before it.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "gtk_shell.h"
#include "startup/command_line.h"
#include "startup/instance_lock.h"
#include "startup/run.h"
#include "startup/setup.h"

int main(int argc, char** argv) {
  using namespace sorvane::app;
  if (auto answer = startup::answer_without_display(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Before the instance lock, the crash log or any other file: a run as
  // another user (sudo with the user's HOME) leaves that user's folder as
  // it was.
  if (auto refusal = startup::start_refusal()) {
    std::fputs(refusal->c_str(), stderr);
    return 1;
  }
  startup::RunParts parts;
  parts.build_context = [](std::string* thread_error) {
    return context::build_context_on_big_stack(context::compiled_assets(), thread_error);
  };
  parts.make_shell = [](context::AppContext ctx) -> std::unique_ptr<Shell> {
    auto shell = std::make_unique<shell::GtkShell>(std::move(ctx));
    shell->set_primary_claim(startup::claim_single_instance);
    return shell;
  };
  int status = startup::run(parts);
  // Detached threads run until the very end: leave without destroying
  // what they may still be using.
  std::fflush(nullptr);
  std::_Exit(status);
}
