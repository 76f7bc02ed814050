#pragma once

namespace sorvane::process {

// Ignores SIGPIPE in this process, so that a child closing its input early
// becomes a write error instead of ending us. The program's main calls it
// once, before any thread starts; children get every disposition reset.
void ignore_sigpipe();

}  // namespace sorvane::process
