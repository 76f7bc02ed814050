// npm, Yarn and Bun caches.

#include "base/paths.h"
#include "home.h"
#include "sorvane/system/packages.h"

namespace sorvane::system::packages {

namespace {

std::vector<Item> one(std::optional<Item> item) {
  std::vector<Item> out;
  if (item) out.push_back(std::move(*item));
  return out;
}

}  // namespace

// Only `_cacache` below npm's folder is reported, as that folder holds other things too, such as
// logs. If it isn't a real folder there is no item, even when the variable names a base.
std::vector<Item> npm_items(const SystemEnv& env, const std::string& home) {
  auto base = env.var_path("npm_config_cache");
  if (!base) base = in_home(home, ".npm");
  const auto cache = join_opt(base, "_cacache");
  if (!cache || !real_dir(*cache)) return {};
  return one(item("npm-cache", *cache, "npm cache").with_command({"npm", "cache", "clean", "--force"}));
}

std::vector<Item> yarn_items(const SystemEnv& env, const std::string& home) {
  const auto yarnrc = in_home(home, ".yarnrc");
  // Explicit settings come before default places, and the variable before the `.yarnrc` entry. A
  // configured folder that doesn't exist is passed over for the next one.
  const auto cache = first_dir(std::vector<std::optional<std::string>>{
      env.var_path("YARN_CACHE_FOLDER"),
      yarnrc ? rc_path(*yarnrc, "cache-folder", home) : std::nullopt,
      os_cache(env, home, "yarn"),
      join_opt(env.var_path("XDG_DATA_HOME"), "yarn/berry/cache"),
      in_home(home, ".yarn/berry/cache"),
  });
  if (!cache) return {};
  std::vector<std::string> argv{"yarn", "cache", "clean"};
  // Compares whole path components: a path ending in `.yarn/berry/cache` gets `--mirror`, while
  // one ending in `notberry/cache` doesn't. The size check keeps the index from running below zero
  // on a short path.
  const auto comps = path_components(*cache);
  // Berry keeps its global cache as a mirror, which plain "cache clean" leaves.
  if (comps.size() >= 2 && comps[comps.size() - 2] == "berry" && comps.back() == "cache")
    argv.push_back("--mirror");
  return one(item("yarn-cache", *cache, "Yarn cache").with_command(std::move(argv)));
}

std::vector<Item> bun_items(const SystemEnv& env, const std::string& home) {
  // The variable for the cache itself goes before the one for the install folder, which needs
  // `install/cache` added; the folder in the home comes last.
  const auto cache = first_dir(std::vector<std::optional<std::string>>{
      env.var_path("BUN_INSTALL_CACHE_DIR"),
      join_opt(env.var_path("BUN_INSTALL"), "install/cache"),
      in_home(home, ".bun/install/cache"),
  });
  if (!cache) return {};
  return one(item("bun-cache", *cache, "Bun cache").with_command({"bun", "pm", "cache", "rm"}));
}

}  // namespace sorvane::system::packages
