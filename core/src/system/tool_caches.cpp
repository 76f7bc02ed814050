// The caches whose tool is asked where it keeps them: pnpm, uv and Homebrew.
// Every question goes through the tool runner, with its time limit.

#include <sys/stat.h>

#include "base/fs_meta.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "home.h"
#include "items.h"
#include "sorvane/system/packages.h"
#include "sorvane/system/tools.h"

namespace sorvane::system::packages {

namespace {

using Candidates = std::vector<std::optional<std::string>>;

// Two bytes are enough to tell a script from a compiled program.
bool starts_with_shebang(const std::string& file) {
  const auto head = fs::read_head(file, 2);
  return head && *head == "#!";
}

// Looks for two neighbouring path components. The bound is written as i + 1 < size because size -
// 1 would wrap around on an empty list.
bool has_pair(const std::vector<std::string_view>& comps, std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i + 1 < comps.size(); ++i)
    if (comps[i] == a && comps[i + 1] == b) return true;
  return false;
}

}  // namespace

// Asks the tool for its directory and takes the answer only if its first line, with blanks
// trimmed, is an absolute path to an existing directory. A missing tool, a timeout, a failed exit
// or an unusable answer all lead to the fallbacks, so callers need not tell them apart.
std::optional<std::string> resolve(const Tools& tools, std::string_view program,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::optional<std::string>>& fallbacks) {
  if (const auto answer = tools.output_with_timeout(program, args, tools.timeout())) {
    std::string_view line(*answer);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    // The tool's own word counts even through a symbolic link.
    struct stat st;
    const std::string path(line);
    // stat follows links where lstat would not, so a cache directory that is itself a link is
    // accepted.
    if (!path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  }
  return first_dir(fallbacks);
}

// Decides whether the pnpm on the path may be run. The link is resolved first, so the checks see
// the program itself. A script at node_modules/corepack/dist/pnpm.js passes the name test but has
// neither wanted pair in its path and starts with "#!", so it is refused; one under
// node_modules/pnpm is accepted.
bool real_pnpm(const Tools& tools) {
  const auto found = tools.which("pnpm");
  if (!found) return false;
  const std::string canonical = fs::canonical_or_same(*found);
  const std::string_view name = file_name(canonical);
  if (!is_valid_utf8(name) || name.substr(0, 4) != "pnpm") return false;
  const auto comps = path_components(canonical);
  if (has_pair(comps, "node_modules", "pnpm") || has_pair(comps, "node_modules", "@pnpm") ||
      has_pair(comps, "Cellar", "pnpm"))
    return true;
  // A compiled program, not a script that might hand over to a downloader.
  return !starts_with_shebang(canonical);
}

// Asks pnpm itself when it may be run, and otherwise searches the places where a store can be
// configured or lives by default. Returns nothing if no store is found.
std::vector<Item> pnpm_items(const SystemEnv& env, const std::string& home) {
  std::optional<std::string> store;
  const Tools tools = env.tools(home);
  // No fallbacks are passed, so a failed question leaves the store empty and the fuller list below
  // is used.
  if (real_pnpm(tools)) store = resolve(tools, "pnpm", {"store", "path"}, {});
  if (!store) {
    const auto config = config_dir(env, home);
    // A user config named in the environment replaces the .npmrc in the home directory; the two
    // are not merged.
    const auto npmrc = env.var_path("NPM_CONFIG_USERCONFIG") ? env.var_path("NPM_CONFIG_USERCONFIG")
                                                              : in_home(home, ".npmrc");
    const auto rc = [&](const std::optional<std::string>& file) -> std::optional<std::string> {
      if (!file) return std::nullopt;
      return rc_path(*file, "store-dir", home);
    };
    // Order is preference: explicit variables, then the settings files, then the default
    // locations. All candidates are worked out before the search starts, so both settings files
    // are read even when a variable is set.
    store = first_dir(std::vector<std::optional<std::string>>{
        env.var_path("pnpm_config_store_dir"),
        env.var_path("npm_config_store_dir"),
        env.var_path("NPM_CONFIG_STORE_DIR"),
        rc(join_opt(config, "pnpm/rc")),
        rc(npmrc),
        join_opt(env.var_path("PNPM_HOME"), "store"),
        join_opt(env.var_path("XDG_DATA_HOME"), "pnpm/store"),
        in_home(home, ".local/share/pnpm/store"),
        in_home(home, ".pnpm-store"),
    });
  }
  if (!store) return {};
  std::vector<Item> out;
  out.push_back(item("pnpm-store", *store, "pnpm store")
                 .with_reason("package store; `pnpm store prune` frees only packages no project uses, so "
                              "this size is an upper bound")
                 .with_command({"pnpm", "store", "prune"})
                 .detail("size_is_upper_bound", true));
  return out;
}

// The variable and the usual cache directory matter only when uv gives no usable answer.
std::vector<Item> uv_items(const SystemEnv& env, const std::string& home) {
  const auto cache = resolve(env.tools(home), "uv", {"cache", "dir"},
                             Candidates{env.var_path("UV_CACHE_DIR"), os_cache(env, home, "uv")});
  return one_item(cache, [](const std::string& d) {
    return item("uv-cache", d, "uv cache").with_command({"uv", "cache", "clean"});
  });
}

std::vector<Item> homebrew_items(const SystemEnv& env, const std::string& home) {
  const auto cache = resolve(env.tools(home), "brew", {"--cache"},
                             Candidates{env.var_path("HOMEBREW_CACHE"), os_cache(env, home, "Homebrew")});
  return one_item(cache, [](const std::string& d) {
    return item("homebrew-cache", d, "Homebrew downloads")
        .with_reason("downloaded bottles and source archives, re-downloaded on demand")
        .with_command({"brew", "cleanup", "-s"});
  });
}

}  // namespace sorvane::system::packages
