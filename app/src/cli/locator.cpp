/*
 * Searches a list of possible programs in order and settles on the first one that answers when
 * run. A lookup claims a ticket, resolves without holding the lock because the probes can take
 * seconds, then stores its result only if the ticket is still current. The counter and the stored
 * result share `cli_mu`, which makes that comparison and the store one step. Lookups run either on
 * a detached thread that announces the result or on the caller's thread, which gets it back as
 * JSON.
 */
#include "cli/locator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "base/process/text.h"
#include "base/utf8.h"
#include "cli/login_path.h"
#include "cli/probe.h"
#include "state/settings_store.h"

namespace sorvane::app::cli {
namespace {

struct Candidate {
  std::string path;
  const char* source;
};

std::optional<std::string> own_executable_folder() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink truncates silently and adds no terminator, so a completely filled buffer is treated
  // as a failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  if (buf.find('/') == std::string::npos) return std::nullopt;
  return parent_path(buf);
}

std::string current_folder() {
  std::string buf(4096, '\0');
  while (!::getcwd(buf.data(), buf.size())) {
    // ERANGE means the buffer was too small; it doubles from 4096 bytes and the last attempt uses
    // 2 MiB.
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

std::string absolute_from(const std::string& path, const std::string& folder) {
  if (path.empty() || path.front() == '/' || folder.empty()) return path;
  return join_path(folder, path);
}

std::vector<Candidate> candidates(const std::optional<std::string>& cli_path, const LookupEnv& env) {
  std::vector<Candidate> out;
  if (cli_path && !cli_path->empty()) out.push_back({absolute_from(*cli_path, env.working_folder), "settings"});
  // An empty value stays an empty path, which `is_regular_file` turns down.
  if (env.sorvane_bin) out.push_back({absolute_from(*env.sorvane_bin, env.working_folder), "env"});
  if (env.own_folder) out.push_back({join_path(*env.own_folder, "sorvane"), "bundled"});
  std::string_view rest = env.login_path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') out.push_back({join_path(folder, "sorvane"), "path"});
    // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would not
    // end.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs the program up to twice, each under `probe_limit`, so one slow candidate can take about 10
// s at the default.
std::optional<state::CliLocation> probe(const Candidate& c, const LookupEnv& env) {
  if (!is_regular_file(c.path)) return std::nullopt;
  const auto version_answer = run_with_timeout(c.path, {"--version"}, env.probe_limit);
  if (!version_answer) return std::nullopt;
  const auto words = process::split_white_space(*version_answer);
  if (words.size() < 2) return std::nullopt;
  // A failed help call does not reject the program; it only leaves both flags false.
  const std::string help = run_with_timeout(c.path, {"scan", "--help"}, env.probe_limit).value_or("");
  state::CliLocation loc;
  loc.path = lossy_utf8(c.path);
  loc.version = std::string(words[1]);
  loc.progress = help.find("--progress") != std::string::npos;
  loc.skip = help.find("--skip") != std::string::npos;
  loc.source = c.source;
  return loc;
}

// Stores the result when `ticket` is still the latest lookup; true if stored.
bool store_if_latest(state::AppState& state, std::uint64_t ticket, const std::optional<state::CliLocation>& result,
                     Shell* announce_to) {
  std::lock_guard lock(state.cli_mu);
  // If ticket 4 finishes after ticket 5 was claimed, the counter reads 5 and the older result is
  // dropped. Emitting under the lock keeps announcements in the order of the stores.
  if (state.cli_lookups_started != ticket) return false;
  state.cli = result;
  if (announce_to) announce_to->emit("sorv://cli", state::serialize_cli_location(result));
  return true;
}

}  // namespace

LookupEnv LookupEnv::current() {
  LookupEnv env;
  if (const char* bin = std::getenv("SORVANE_BIN")) env.sorvane_bin = bin;
  env.own_folder = own_executable_folder();
  env.login_path = login_shell_path();
  env.working_folder = current_folder();
  return env;
}

std::optional<state::CliLocation> resolve_cli(const std::optional<std::string>& cli_path, const LookupEnv& env) {
  for (const Candidate& c : candidates(cli_path, env)) {
    if (auto loc = probe(c, env)) return loc;
  }
  return std::nullopt;
}

std::optional<state::CliLocation> resolve_cli(const std::optional<std::string>& cli_path) {
  return resolve_cli(cli_path, LookupEnv::current());
}

std::uint64_t begin_cli_lookup(state::AppState& state) {
  std::lock_guard lock(state.cli_mu);
  return ++state.cli_lookups_started;
}

void cli_lookup_thread(Shell& shell, state::AppState& state, std::optional<std::string> cli_path,
                       std::uint64_t ticket) {
  const auto result = resolve_cli(cli_path);
  store_if_latest(state, ticket, result, &shell);
}

std::optional<std::string> start_cli_lookup(Shell& shell, state::AppState& state,
                                            std::optional<std::string> cli_path) {
  // Claimed on the calling thread, so tickets follow the order of the calls and not the order in
  // which threads start.
  const std::uint64_t ticket = begin_cli_lookup(state);
  try {
    std::thread([&shell, &state, cli_path = std::move(cli_path), ticket] {
      cli_lookup_thread(shell, state, cli_path, ticket);
    }).detach();
  } catch (const std::system_error&) {
    return "failed to spawn thread";
  }
  return std::nullopt;
}

std::string locate_cli(state::AppState& state) {
  // Claimed before the settings are read, so a lookup started after a later change outranks this
  // one; the caller still gets this result even when it is not stored.
  const std::uint64_t ticket = begin_cli_lookup(state);
  const auto result = resolve_cli(state::settings_snapshot(state).cli_path);
  store_if_latest(state, ticket, result, nullptr);
  return state::serialize_cli_location(result);
}

Result<state::CliLocation, std::string> cli_location(state::AppState& state) {
  std::lock_guard lock(state.cli_mu);
  if (!state.cli)
    return fail(std::string(
        "The sorvane CLI wasn't found. Install it with `brew install sorvane-dev/tap/sorvane`, or set its "
        "path in Settings."));
  return *state.cli;
}

}  // namespace sorvane::app::cli
