#pragma once
// The one runner for the developer's own tools (package managers, docker,
// gh) that the scan asks questions. A tool runs from "/", with no input, in a
// process group of its own, in an environment rebuilt from the runner's
// values with prompts, update checks, downloads and telemetry switched off.
// Any outcome but a clean exit in time is simply no answer.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::system::tools {

using EnvMap = std::map<std::string, std::string>;

class Tools {
 public:
  // `path`: the PATH value programs are looked up in and that tools receive
  // (absent: nothing is found). `home`: the HOME tools receive (absent: HOME
  // comes from the extra environment only). `timeout`: the default limit that
  // callers pass on; the runner itself does not read it.
  Tools(std::optional<std::string> path, std::optional<std::string> home,
        std::chrono::nanoseconds timeout);

  // The same runner with `env` as the extra environment every tool gets.
  Tools with_env(std::shared_ptr<const EnvMap> env) const;

  // Full path of the program on the absolute entries of `path`, or none.
  std::optional<std::string> which(std::string_view program) const;

  // Runs the program and returns its stdout as trimmed lossy UTF-8 (maybe
  // empty) when it exits with 0 within `limit`; none otherwise, including
  // when it is missing or a download shim.
  std::optional<std::string> output_with_timeout(std::string_view program,
                                                 const std::vector<std::string>& args,
                                                 std::chrono::nanoseconds limit) const;

  const std::optional<std::string>& path() const { return path_; }
  const std::optional<std::string>& home() const { return home_; }
  std::chrono::nanoseconds timeout() const { return timeout_; }
  const EnvMap& env() const { return *env_; }

 private:
  std::optional<std::string> path_;
  std::optional<std::string> home_;
  std::chrono::nanoseconds timeout_;
  std::shared_ptr<const EnvMap> env_;
};

// True when the file is a shim that would fetch a package manager before
// running it (corepack, volta): starting it could download code.
bool is_downloading_shim(const std::string& path);

}  // namespace sorvane::system::tools
