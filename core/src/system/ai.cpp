/*
 * Lists the model caches of Hugging Face, LM Studio, PyTorch and Whisper as findings that can be
 * downloaded again. Each lister looks for its cache folder, taking environment variables before
 * the default place where it consults them, and yields nothing when no folder is found. It then
 * builds items, one per model or, for PyTorch, one for the whole cache, and passes them through
 * finish. The listers keep no state between calls and can run in any order.
 */
#include "sorvane/system/ai.h"

#include <optional>

#include "base/paths.h"
#include "base/utf8.h"
#include "home.h"
#include "items.h"

namespace sorvane::system::ai {
namespace {

constexpr std::string_view kHfReason = "re-downloaded from the Hugging Face Hub on next use";

// For display and matching only: a name that is not valid UTF-8 is altered here, so paths are
// built from the original folder path instead.
std::string name_text(const std::string& path) { return lossy_utf8(file_name(path)); }

struct HfKind {
  std::string_view prefix;
  const char* item_id;
};
constexpr HfKind kHfKinds[] = {
    {"models--", "hf-model"}, {"datasets--", "hf-dataset"}, {"spaces--", "hf-space"}};

}  // namespace

// Turns the folder form of a repository name back into its usual form: "org--my-model" becomes
// "org/my-model". Pairs are taken from left to right and a single dash stays, so "a---b" gives
// "a/-b". The bounds test keeps a dash at the very end as it is.
std::string hf_repo_name(std::string_view rest) {
  std::string out;
  out.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '-' && i + 1 < rest.size() && rest[i + 1] == '-') {
      out += '/';
      ++i;
    } else {
      out += rest[i];
    }
  }
  return out;
}

std::vector<Finding> huggingface(const SystemEnv& env, const std::string& home) {
  // The order is the precedence: the variables that name the hub folder itself, then HF_HOME,
  // which names its parent and needs "hub" added, then the default cache.
  std::vector<std::optional<std::string>> candidates;
  candidates.push_back(env.var_path("HF_HUB_CACHE"));
  candidates.push_back(env.var_path("HUGGINGFACE_HUB_CACHE"));
  if (auto hf_home = env.var_path("HF_HOME")) candidates.push_back(join_path(*hf_home, "hub"));
  candidates.push_back(join_opt(cache_home(env, home), "huggingface/hub"));
  const auto hub = first_dir(candidates);
  if (!hub) return {};

  std::vector<Item> items;
  for (const auto& repo_dir : subdirs(*hub)) {
    const std::string folder = name_text(repo_dir);
    const HfKind* kind = nullptr;
    for (const auto& k : kHfKinds) {
      if (folder.starts_with(k.prefix)) {
        kind = &k;
        break;
      }
    }
    // A folder with none of the known prefixes is not a cached repository and is left out.
    if (!kind) continue;
    const std::string repo = hf_repo_name(std::string_view(folder).substr(kind->prefix.size()));
    const std::string snapshots = join_path(repo_dir, "snapshots");

    // The item covers the whole repository folder with all its revisions, so the newest time among
    // its blobs, snapshots, refs and the folder itself stands for it.
    std::optional<std::int64_t> newest;
    for (const auto& blob : files(join_path(repo_dir, "blobs"))) raise_newest(newest, touched(blob));
    raise_newest(newest, last_used(snapshots));
    raise_newest(newest, last_used(join_path(repo_dir, "refs")));
    raise_newest(newest, touched(repo_dir));

    Item item(kind->item_id, repo_dir, repo, std::string(kHfReason), Tier::RegenerableExpensive,
              Category::AiModels);
    // Each folder below snapshots is one revision.
    item.detail("repo", repo).detail("revisions", static_cast<std::uint64_t>(subdirs(snapshots).size()));
    item.last_activity = newest;
    items.push_back(std::move(item));
  }
  return finish(std::move(items));
}

std::vector<Finding> lmstudio(const SystemEnv&, const std::string& home) {
  std::vector<Item> items;
  // Both places are searched, not just the first that exists, so models from either are listed.
  for (const char* rel : {".lmstudio/models", ".cache/lm-studio/models"}) {
    const auto base = in_home(home, rel);
    const auto root = base ? real_dir(*base) : std::nullopt;
    if (!root) continue;
    for (const auto& publisher : subdirs(*root)) {
      for (const auto& model : subdirs(publisher)) {
        const std::string name = name_text(publisher) + "/" + name_text(model);
        std::optional<std::int64_t> newest = last_used(model);
        // Looks one level below the model folder; anything deeper does not raise the time.
        for (const auto& sub : subdirs(model)) raise_newest(newest, last_used(sub));
        Item item("lmstudio-model", model, name, "re-downloaded from LM Studio's model catalog",
                  Tier::RegenerableExpensive, Category::AiModels);
        item.detail("model", name);
        item.last_activity = newest;
        items.push_back(std::move(item));
      }
    }
  }
  return finish(std::move(items));
}

std::vector<Finding> torch(const SystemEnv& env, const std::string& home) {
  const auto dir = first_dir({env.var_path("TORCH_HOME"), join_opt(cache_home(env, home), "torch")});
  if (!dir) return {};
  std::vector<std::string> contents;
  // Names the sub-folders only, while the item stands for the entire cache folder, loose files
  // included.
  for (const auto& sub : subdirs(*dir)) contents.push_back(name_text(sub));
  Item item("torch-cache", *dir, "PyTorch hub & checkpoints",
            "model weights re-downloaded by PyTorch on next use", Tier::RegenerableExpensive,
            Category::AiModels);
  item.detail("contents", contents);
  std::vector<Item> items;
  items.push_back(std::move(item));
  return finish(std::move(items));
}

std::vector<Finding> whisper(const SystemEnv& env, const std::string& home) {
  const auto dir = first_dir({join_opt(cache_home(env, home), "whisper")});
  if (!dir) return {};
  std::vector<Item> items;
  // Here a model is a single file, so the item's path is that file and not a folder.
  for (const auto& file : files(*dir)) {
    std::string model = name_text(file);
    // Drops the three characters of ".pt", so "base.en.pt" shows as "base.en"; a file with another
    // ending keeps its full name.
    if (model.ends_with(".pt")) model.resize(model.size() - 3);
    Item item("whisper-model", file, "whisper " + model, "re-downloaded by whisper on next use",
              Tier::RegenerableExpensive, Category::AiModels);
    item.detail("model", model);
    items.push_back(std::move(item));
  }
  return finish(std::move(items));
}

}  // namespace sorvane::system::ai
