// sorvane-app: the desktop application. Everything happens in run().

#include <cstdio>
#include <cstdlib>

#include "context/app_context.h"
#include "gtk_shell.h"
#include "startup/run.h"

int main() {
  using namespace sorvane::app;
  startup::RunParts parts;
  parts.build_context = [](std::string* thread_error) {
    return context::build_context_on_big_stack(context::compiled_assets(), thread_error);
  };
  parts.make_shell = [](context::AppContext ctx) -> Shell& { return *new shell::GtkShell(std::move(ctx)); };
  int status = startup::run(parts);
  // Detached threads run until the very end: leave without destroying
  // what they may still be using.
  std::fflush(nullptr);
  std::_Exit(status);
}
