/*
 * Runs a program under one deadline, captures its stdout and reaps the child on each path after a
 * successful start.
 */
#include "cli/probe.h"

#include "base/process/child.h"
#include "base/process/environment.h"
#include "base/utf8.h"

namespace sorvane::app::cli {

std::optional<std::string> run_with_timeout(const std::string& program, const std::vector<std::string>& args,
                                            std::chrono::milliseconds limit) {
  process::Command cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.envp = process::Environment::inherited().entries();
  cmd.out = process::Output::Capture;
  cmd.err = process::Output::Discard;
  auto spawned = process::Child::spawn(cmd);
  if (!spawned) return std::nullopt;
  process::Child& child = *spawned;
  // Both waits share this deadline: output that ends after 3 s of a 4 s limit leaves 1 s for the
  // exit.
  const auto deadline = process::deadline_after(limit);
  if (!child.wait_output(process::Stream::Out, deadline)) {
    child.kill();
    child.wait_ended();
    child.reap();
    return std::nullopt;
  }
  // Taken before the exit wait, so the text survives a kill below.
  std::string out = child.take_output(process::Stream::Out);
  if (child.wait_until(deadline).end != process::WaitEnd::Ended) {
    child.kill();
    child.wait_ended();
  }
  child.reap();
  return is_valid_utf8(out) ? out : std::string();
}

}  // namespace sorvane::app::cli
