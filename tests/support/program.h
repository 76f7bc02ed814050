#pragma once
// Runs a built program the way a user or the desktop application would:
// given arguments, an explicit environment, optional input on stdin, and
// stdout, stderr and the exit status captured.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::testing {

struct RunOptions {
  std::vector<std::string> env;  // "NAME=value"; nothing else is inherited
  std::optional<std::string> input;  // stdin; /dev/null when absent
  std::string cwd;                   // working folder; the caller's when empty
  // Close our end of stdout after this many bytes, like `head -c N`.
  std::optional<std::size_t> stdout_limit;
};

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// The program under test: $SORVANE_TEST_BIN, else the one this build made.
std::string program_path();

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const RunOptions& options);
// Runs the program under test; a JSON document or progress event that breaks
// its schema (schema_check.h) fails the calling test.
ProgramResult run_sorvane(const std::vector<std::string>& args, const RunOptions& options);

// $SORVANE_TEST_BIN started in the background, stdin /dev/null and its
// output in files under `dir`, for tests that signal it while it runs.
struct Background {
  pid_t pid = -1;
  std::string out, err;  // paths of the output files

  Background(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir);
  ~Background();  // kills and reaps a program not yet waited for
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // Exit status, or 128 + signal; -1 when it did not end within the bound
  // (it is then killed).
  int wait(std::chrono::seconds bound = std::chrono::seconds(60));
};

// Polls a condition with a generous bound; false when it never held.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(30));

// A minimal environment: HOME and the XDG folders below `home`, PATH of the
// system folders only, no colour hints from the caller's terminal.
std::vector<std::string> isolated_env(const std::string& home);

}  // namespace sorvane::testing
