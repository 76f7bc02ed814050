/*
 * Finds cache folders of VS Code, Cursor and JetBrains IDEs and reports them as regenerable. The
 * first two share electron(), which looks for fixed sub-folders in the editor's configuration
 * folder, while jetbrains() takes each product folder below the cache folder. No item sets a size
 * or a command, so finish() measures each folder and its cleanup is a move to the Trash.
 */
#include "sorvane/system/editors.h"

#include "base/paths.h"
#include "base/utf8.h"
#include "home.h"

namespace sorvane::system::editors {
namespace {

// Relative to the editor's configuration folder, which also holds user settings; only these
// sub-folders may be offered, never the folder itself.
constexpr const char* kCacheSubs[] = {"Cache", "CachedData", "CachedExtensionVSIXs", "Service Worker/CacheStorage"};

}  // namespace

std::vector<Finding> electron(const SystemEnv& env, const std::string& home, std::string_view config_sub,
                              std::string_view label, std::string_view item_id) {
  const auto app = first_dir({join_opt(config_home(env, home), config_sub)});
  if (!app) return {};
  std::vector<Item> items;
  for (const char* sub : kCacheSubs) {
    const auto dir = real_dir(join_path(*app, sub));
    if (!dir) continue;
    // All sub-folders share one item id; to_finding() adds the path, which keeps the finding ids
    // distinct.
    items.emplace_back(std::string(item_id), *dir, std::string(label) + " " + sub,
                       "editor cache, rebuilt automatically (quit the editor before cleaning)", Tier::Regenerable,
                       Category::Editors);
  }
  return finish(std::move(items));
}

std::vector<Finding> vscode(const SystemEnv& env, const std::string& home) {
  return electron(env, home, "Code", "VS Code", "vscode-cache");
}

std::vector<Finding> cursor(const SystemEnv& env, const std::string& home) {
  return electron(env, home, "Cursor", "Cursor", "cursor-cache");
}

std::vector<Finding> jetbrains(const SystemEnv& env, const std::string& home) {
  const auto cache = cache_home(env, home);
  if (!cache) return {};
  std::vector<Item> items;
  for (const auto& dir : subdirs(join_path(*cache, "JetBrains"))) {
    // A folder name can be any bytes, so it is made valid UTF-8 for display; the item's path keeps
    // the original bytes.
    const std::string product = lossy_utf8(file_name(dir));
    Item item("jetbrains-cache", dir, "JetBrains " + product, "IDE caches and indexes, rebuilt on next launch",
              Tier::Regenerable, Category::Editors);
    item.detail("product", product);
    items.push_back(std::move(item));
  }
  return finish(std::move(items));
}

}  // namespace sorvane::system::editors
