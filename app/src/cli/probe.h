#pragma once
// A short, time-limited run of a program to read its answer: the locator's
// `--version` and `scan --help` probes and the login shell's PATH. Stdin and
// stderr are /dev/null; the environment and working folder are ours.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::app::cli {

// The program's stdout as text ("" when not UTF-8), whatever its exit
// status; none when it cannot be started or its output has not ended by
// the limit. The limit bounds the wait for its exit too: a program that
// closed its output but goes on running is killed and its text kept.
std::optional<std::string> run_with_timeout(const std::string& program, const std::vector<std::string>& args,
                                            std::chrono::milliseconds limit);

}  // namespace sorvane::app::cli
