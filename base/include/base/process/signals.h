#pragma once

#include <csignal>

namespace sorvane::process {

// Ignores SIGPIPE in this process, so that a child closing its input early
// becomes a write error instead of ending us. The program's main calls it
// once, before any thread starts; children get every disposition reset.
void ignore_sigpipe();

// The signals that ask this process to end: Ctrl-C, a plain kill, and the
// terminal going away.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Makes each ending signal end every live child group (live_groups.h) before
// it ends this process the default way, so the exit status still tells which
// signal it was (128 + its number, as a shell shows it). Children in groups
// of their own get neither the terminal's Ctrl-C nor its hang-up; without
// this they would outlive us. A signal that is ignored is left ignored (a
// program started in the background or under nohup keeps it so).
void end_children_on_interrupt();

}  // namespace sorvane::process
