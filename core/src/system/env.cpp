/*
 * Takes a snapshot of the environment variables and answers the detectors' questions from it.
 * from_process() copies the process's variables and passes them to from_vars(), which also reads
 * the tool timeout from them. Lookups and the Tools built by tools() then share that one read-only
 * map.
 */
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "base/env_folder.h"
#include "base/parse_int.h"
#include "base/utf8.h"
#include "sorvane/system/framework.h"
#include "sorvane/system/tools.h"

extern char** environ;

namespace sorvane::system {

namespace {

// Far beyond any useful limit, yet a deadline of now plus this many
// nanoseconds cannot overflow the clock's counter.
constexpr std::uint64_t kMaxTimeoutMs = 100ull * 365 * 24 * 3600 * 1000;

}  // namespace

// A single leading plus is allowed, so "+250" gives 250 ms. Larger values are capped before the
// cast, which keeps them within the signed range.
std::optional<std::chrono::milliseconds> parse_timeout_ms(std::string_view value) {
  if (!is_valid_utf8(value)) return std::nullopt;
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  const auto ms = parse_u64(value);
  if (!ms) return std::nullopt;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(*ms, kMaxTimeoutMs)));
}

SystemEnv SystemEnv::from_vars(EnvMap vars) {
  SystemEnv env;
  if (auto it = vars.find("SORVANE_TOOL_TIMEOUT_MS"); it != vars.end()) {
    // One variable sets both the tool and the probe timeout; an unreadable value leaves both
    // defaults in place.
    if (const auto ms = parse_timeout_ms(it->second)) {
      env.tool_timeout_ = *ms;
      env.probe_timeout_ = *ms;
    }
  }
  // The move comes last because the lookup above still needs `vars`.
  env.vars_ = std::make_shared<const EnvMap>(std::move(vars));
  return env;
}

SystemEnv SystemEnv::from_process() {
  EnvMap vars;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // Only the first equals sign splits, so "A=b=c" gives the name "A" and the value "b=c".
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = entry.substr(0, eq);
    if (!is_valid_utf8(name)) continue;
    // The first setting of a name is the one getenv would see.
    vars.emplace(std::string(name), std::string(entry.substr(eq + 1)));
  }
  return from_vars(std::move(vars));
}

std::optional<std::string_view> SystemEnv::var(std::string_view name) const {
  const auto it = vars_->find(std::string(name));
  // A variable set to nothing counts as unset, so callers go on to their defaults.
  if (it == vars_->end() || it->second.empty()) return std::nullopt;
  // The view points into the shared map and must not outlive it.
  return std::string_view(it->second);
}

std::optional<std::string> SystemEnv::var_path(std::string_view name) const {
  return absolute_folder(var(name));
}

Tools SystemEnv::tools(const std::string& home) const {
  std::optional<std::string> path;
  if (const auto p = var("PATH")) path = std::string(*p);
  std::optional<std::string> home_dir;
  if (!home.empty()) home_dir = home;
  return Tools(std::move(path), std::move(home_dir), tool_timeout_).with_env(vars_);
}

}  // namespace sorvane::system
