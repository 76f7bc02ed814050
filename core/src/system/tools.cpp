/*
 * Finds a command line tool, runs it with a time limit and returns its trimmed output, or nullopt
 * for any failure. Before a start, the program is checked for being a wrapper that could download
 * the real tool. The child gets a built environment, the root as working directory and its own
 * process group, so that it and what it started can be ended together. A Tools object keeps path,
 * home, limit and environment, and its calls do not change them.
 */
#include "sorvane/system/tools.h"

#include <utility>

#include "base/fs_meta.h"
#include "base/paths.h"
#include "base/process/child.h"
#include "base/process/deadline.h"
#include "base/process/environment.h"
#include "base/process/program.h"
#include "base/process/text.h"
#include "base/read_file.h"
#include "base/utf8.h"

namespace sorvane::system::tools {
namespace {

using namespace std::chrono_literals;

// Forced over whatever the user set: a scan must never prompt, update, pin
// or download a package manager, or report analytics.
constexpr std::pair<const char*, const char*> kFixedVars[] = {
    {"COREPACK_ENABLE_NETWORK", "0"},
    {"COREPACK_ENABLE_DOWNLOAD_PROMPT", "0"},
    {"COREPACK_ENABLE_AUTO_PIN", "0"},
    {"COREPACK_ENABLE_STRICT", "0"},
    {"npm_config_update_notifier", "false"},
    {"npm_config_manage_package_manager_versions", "false"},
    {"pnpm_config_manage_package_manager_versions", "false"},
    {"HOMEBREW_NO_AUTO_UPDATE", "1"},
    {"HOMEBREW_NO_ANALYTICS", "1"},
    {"HOMEBREW_NO_ENV_HINTS", "1"},
    {"PIP_NO_INPUT", "1"},
    {"PIP_DISABLE_PIP_VERSION_CHECK", "1"},
    {"PYTHONDONTWRITEBYTECODE", "1"},
    {"UV_OFFLINE", "1"},
    {"GOTOOLCHAIN", "local"},
    {"MISE_EXEC_AUTO_INSTALL", "false"},
    {"MISE_NOT_FOUND_AUTO_INSTALL", "false"},
    {"DOCKER_CLI_HINTS", "false"},
};

constexpr int kStartAttempts = 5;
constexpr auto kBusyPause = 20ms;
// A tool that has exited gets at least this long to hand over its output.
constexpr auto kMinOutputWait = 100ms;
// Only this much of a script is searched for a corepack call.
constexpr std::size_t kShimSniffBytes = 4096;

bool has_corepack_component(std::string_view path) {
  for (const auto c : path_components(path))
    if (c == "corepack") return true;
  return false;
}

// Looks for a line that starts corepack, skipping the first line, blank lines and comments. "exec
// corepack pnpm" and "/usr/bin/corepack pnpm" match, while "corepackage" does not, because the
// trailing blank or slash is part of each pattern.
bool script_runs_corepack(std::string_view text) {
  bool first = true;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (std::exchange(first, false)) continue;  // the "#!" line names the interpreter only
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Leading white space only: "corepack " must keep its blank.
    line.remove_prefix(static_cast<std::size_t>(process::trim_space(line).data() - line.data()));
    if (line.empty() || line.front() == '#') continue;
    if (line.find("/corepack/") != std::string_view::npos ||
        line.find("exec corepack ") != std::string_view::npos ||
        line.find("/corepack ") != std::string_view::npos)
      return true;
    if (line.starts_with("corepack ")) return true;
  }
  return false;
}

}  // namespace

// The path is checked both as given and with its links resolved, since either may be the one that
// names corepack. A file that is not a script, or cannot be read, is judged by its path and name
// alone.
bool is_downloading_shim(const std::string& path) {
  const std::string canonical = fs::canonical_or_same(path);
  if (has_corepack_component(canonical) || has_corepack_component(path)) return true;
  const auto name = file_name(canonical);
  if (name == "volta-shim" || name == "volta-shim.exe") return true;
  const auto head = fs::read_head(canonical, kShimSniffBytes);
  if (!head || !head->starts_with("#!")) return false;
  // The head may end in the middle of a character, so it is made valid UTF-8 before the search.
  return script_runs_corepack(lossy_utf8(*head));
}

Tools::Tools(std::optional<std::string> path, std::optional<std::string> home,
             std::chrono::nanoseconds timeout)
    : path_(std::move(path)),
      home_(std::move(home)),
      timeout_(timeout),
      env_(std::make_shared<const EnvMap>()) {}

// Returns a changed copy and leaves this object alone. A null map becomes an empty one, because
// output_with_timeout dereferences env_ unchecked.
Tools Tools::with_env(std::shared_ptr<const EnvMap> env) const {
  Tools t = *this;
  t.env_ = env ? std::move(env) : std::make_shared<const EnvMap>();
  return t;
}

std::optional<std::string> Tools::which(std::string_view program) const {
  if (!path_) return std::nullopt;
  return process::find_program(program, *path_);
}

std::optional<std::string> Tools::output_with_timeout(std::string_view program,
                                                      const std::vector<std::string>& args,
                                                      std::chrono::nanoseconds limit) const {
  const auto found = which(program);
  if (!found || is_downloading_shim(*found)) return std::nullopt;

  process::Environment env;
  // PWD and OLDPWD would name the caller's directory, but the child starts in "/".
  for (const auto& [name, value] : *env_)
    if (name != "PWD" && name != "OLDPWD") env.set(name, value);
  if (path_) env.set("PATH", *path_);
  if (home_) env.set("HOME", *home_);
  // Set last, so these values replace any the user's environment holds under the same names.
  for (const auto& [name, value] : kFixedVars) env.set(name, value);

  process::Command cmd;
  cmd.program = *found;
  cmd.args = args;
  cmd.envp = env.entries();
  cmd.cwd.emplace(1, '/');  // emplace: g++ 12 warns falsely on assigning "/"
  cmd.group = process::Group::Own;

  auto child = process::spawn_retrying_busy(cmd, kStartAttempts, kBusyPause);
  if (!child) return std::nullopt;
  // The limit counts from here, so time spent retrying the start is not taken from the tool.
  const auto deadline = process::deadline_after(limit);
  const auto waited = child->wait_until(deadline);
  const bool ok = waited.end == process::WaitEnd::Ended && waited.status.success();
  if (waited.end != process::WaitEnd::Ended) {
    child->kill();
    child->wait_ended();
  }
  // With a 2 s limit, a tool that exits after 1.95 s has until 2.05 s to deliver its output, while
  // one that exits after 0.1 s still has until 2 s.
  const auto output_deadline = std::max(deadline, process::Clock::now() + kMinOutputWait);
  if (!child->wait_output(process::Stream::Out, output_deadline)) {
    // Something the tool started still holds its output: end the whole group.
    child->kill();
    return std::nullopt;
  }
  // Checked only after the output wait, so a process left behind by a failed tool is ended as
  // well. Output from a failed run is dropped.
  if (!ok) return std::nullopt;
  return process::trimmed_text(child->take_output(process::Stream::Out));
}

}  // namespace sorvane::system::tools
