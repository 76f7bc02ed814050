#pragma once
// How the application starts a plain thread: detached, named in our record
// and for the kernel, and guarded so that an exception escaping its body is
// reported as a panic of that thread rather than ending the process.

#include <functional>
#include <string>

namespace sorvane::app::threads {

// Starts `body` on a detached thread of its own (default stack), named
// `name` when it is not empty; an exception escaping `body` is a panic of
// that thread. False when the thread cannot be started.
bool spawn_detached(std::function<void()> body, const std::string& name = "");

// The starting seam: `spawn_detached` in the application, a recorder in
// tests.
using SpawnFn = std::function<bool(std::function<void()> body, const std::string& name)>;

}  // namespace sorvane::app::threads
