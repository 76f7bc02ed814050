#pragma once

namespace sorvane::process {

// Ignores SIGPIPE in this process, so that a child closing its input early
// becomes a write error instead of ending us. The program's main calls it
// once, before any thread starts; children get every disposition reset.
void ignore_sigpipe();

// Makes SIGINT end every live child group (live_groups.h) before it ends
// this process the default way, so the exit status still tells of the
// interrupt. Children in groups of their own do not get the terminal's
// Ctrl-C; without this they would outlive us. Nothing is changed when SIGINT
// is ignored (a program started in the background keeps it ignored).
void end_children_on_interrupt();

}  // namespace sorvane::process
