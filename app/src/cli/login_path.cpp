/*
 * Assembles a colon-separated search path and keeps it for the whole process. login_shell_path
 * calls compute while the cache is empty; compute gathers the shell's answer, PATH and the home
 * folder, and build_login_path joins them using only its arguments. One mutex guards the cached
 * value for both filling and forgetting.
 */
#include "cli/login_path.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/paths.h"
#include "base/process/text.h"
#include "cli/probe.h"
#include "data_folder.h"

namespace sorvane::app::cli {
namespace {

std::mutex g_login_path_mu;
std::optional<std::string> g_login_path;

// Empty pieces are kept here and dropped in build_login_path: "/a::/b" adds "/a", "" and "/b", and
// an empty value adds one "".
void append_parts(std::vector<std::string>& entries, std::string_view value) {
  for (;;) {
    const auto colon = value.find(':');
    entries.emplace_back(value.substr(0, colon));
    if (colon == std::string_view::npos) return;
    value.remove_prefix(colon + 1);
  }
}

std::string compute() {
  std::optional<std::string> shell_answer;
  if (const char* shell = std::getenv("SHELL"))
    shell_answer = run_with_timeout(shell, {"-l", "-c", "printf %s \"$PATH\""}, std::chrono::seconds(4));
  std::optional<std::string_view> own_path;
  if (const char* path = std::getenv("PATH")) own_path = path;
  return build_login_path(shell_answer, own_path, home_folder());
}

}  // namespace

std::string build_login_path(std::optional<std::string_view> shell_answer, std::optional<std::string_view> own_path,
                             const std::optional<std::string>& home) {
  std::vector<std::string> entries;
  if (shell_answer) append_parts(entries, process::trim_space(*shell_answer));
  if (own_path) append_parts(entries, *own_path);
  for (const char* fixed : {"/opt/homebrew/bin", "/usr/local/bin", "/home/linuxbrew/.linuxbrew/bin"})
    entries.emplace_back(fixed);
  entries.push_back(home ? join_path(*home, ".local/bin") : ".local/bin");
  entries.push_back(home ? join_path(*home, ".cargo/bin") : ".cargo/bin");
  for (const char* fixed : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) entries.emplace_back(fixed);

  std::vector<std::string> kept;
  for (auto& e : entries) {
    if (e.empty() || e.find(':') != std::string::npos) continue;
    bool seen = false;
    // Earlier sources win: if the shell gave "/x:/bin", the fixed "/bin" is skipped and "/bin"
    // keeps its second place.
    for (const auto& k : kept) seen = seen || paths_equal(k, e);
    if (!seen) kept.push_back(std::move(e));
  }
  std::string joined;
  for (const auto& k : kept) {
    if (!joined.empty()) joined += ':';
    joined += k;
  }
  return joined;
}

std::string login_shell_path() {
  std::lock_guard lock(g_login_path_mu);
  // compute also returns a value when the shell failed or timed out, and that shorter path is
  // cached just the same.
  if (!g_login_path) g_login_path = compute();
  return *g_login_path;
}

void forget_login_shell_path() {
  std::lock_guard lock(g_login_path_mu);
  g_login_path.reset();
}

}  // namespace sorvane::app::cli
