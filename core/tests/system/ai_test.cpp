/*
 * Runs the detectors for AI model caches against small made-up home folders and checks what they
 * report. Each test writes a cache layout into a temporary folder, hands the detector its own set
 * of variables and a home path, and compares the findings with the paths and sizes on disk. Decoys
 * such as stray files, symbolic links and wrongly named folders sit next to the real entries, so a
 * detector that is too generous fails as well as one that misses something.
 */
#include "sorvane/system/ai.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::system::ai {
namespace {

using sorvane::testing::TempDir;

// Returns a pointer into the caller's vector, good only while that vector lives unchanged, or null
// when nothing matches. With equal names the first one wins, so this suits only tests where names
// are unique.
const Finding* named(const std::vector<Finding>& findings, std::string_view name) {
  for (const auto& f : findings) {
    if (f.details.value("name", "") == name) return &f;
  }
  return nullptr;
}

// Keeps the order of the findings. One without a name appears as an empty string, so it shows up
// in the comparison instead of vanishing.
std::vector<std::string> names(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(f.details.value("name", ""));
  return out;
}

SystemEnv env_with(EnvMap vars) { return SystemEnv::from_vars(std::move(vars)); }

TEST(HfRepoName, ReplacesDoubleDashesLeftToRight) {
  // Pairs are taken from the left without overlap. In "a---b" the first two dashes become the
  // slash and the third stays, giving "a/-b"; four dashes are two pairs and give two slashes.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"meta-llama--Llama-3.1-8B", "meta-llama/Llama-3.1-8B"},
      {"squad", "squad"},
      {"", ""},
      {"a---b", "a/-b"},
      {"a----b", "a//b"},
      {"user--demo--", "user/demo/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(hf_repo_name(in), want) << in;
}

TEST(Huggingface, ReportsModelsDatasetsAndSpacesOfTheHubCache) {
  TempDir home;
  const std::string hub = "home/.cache/huggingface/hub/";
  home.write_sized(hub + "models--meta-llama--Llama-3.1-8B/blobs/aaa", 20000);
  home.write_sized(hub + "models--meta-llama--Llama-3.1-8B/blobs/bbb", 20000);
  // The two folders below snapshots are the revisions counted later; notes.txt beside them is a
  // file and must not make it three.
  home.mkdir(hub + "models--meta-llama--Llama-3.1-8B/snapshots/rev1");
  home.mkdir(hub + "models--meta-llama--Llama-3.1-8B/snapshots/rev2");
  home.write(hub + "models--meta-llama--Llama-3.1-8B/snapshots/notes.txt", "x");
  home.write_sized(hub + "datasets--squad/blobs/ccc", 5000);
  home.write_sized(hub + "spaces--user--demo/blobs/ddd", 5000);
  // The prefix is matched with its case, so "Models--" is no model. The next two entries, a plain
  // file and a folder without a known prefix, must be passed over too.
  home.write_sized(hub + "Models--x/blobs/eee", 5000);
  home.write_sized(hub + "version.txt", 10);
  home.write_sized(hub + ".locks/models--y/lock", 10);
  // The newest blob decides the last use, not the folder times.
  home.set_mtime(hub + "models--meta-llama--Llama-3.1-8B/blobs/aaa", 1700000000);
  home.set_mtime(hub + "models--meta-llama--Llama-3.1-8B/blobs/bbb", 1710000000);
  // The times are set after everything is written, because adding an entry to a folder renews that
  // folder's own modification time.
  home.set_mtime(hub + "models--meta-llama--Llama-3.1-8B/snapshots/rev1", 1600000000);
  home.set_mtime(hub + "models--meta-llama--Llama-3.1-8B/snapshots/rev2", 1600000000);
  home.set_mtime(hub + "models--meta-llama--Llama-3.1-8B/snapshots/notes.txt", 1600000000);
  home.set_mtime(hub + "models--meta-llama--Llama-3.1-8B/snapshots", 1600000000);
  home.set_mtime(hub + "models--meta-llama--Llama-3.1-8B/blobs", 1600000000);
  home.set_mtime(hub + "models--meta-llama--Llama-3.1-8B", 1600000000);

  const auto findings = huggingface(env_with({}), home / "home");
  // The order follows the folder names (datasets--, models--, spaces--), not the repository names
  // shown here.
  EXPECT_EQ(names(findings), (std::vector<std::string>{"squad", "meta-llama/Llama-3.1-8B", "user/demo"}));

  const Finding* model = named(findings, "meta-llama/Llama-3.1-8B");
  ASSERT_NE(model, nullptr);
  const std::string path = home / (hub + "models--meta-llama--Llama-3.1-8B");
  EXPECT_EQ(model->id, "hf-model:" + path);
  EXPECT_EQ(model->kind, "hf-model");
  EXPECT_EQ(model->category, Category::AiModels);
  EXPECT_EQ(model->tier, Tier::RegenerableExpensive);
  EXPECT_EQ(model->status, Status::Removable);
  EXPECT_EQ(model->reason, "re-downloaded from the Hugging Face Hub on next use");
  EXPECT_EQ(model->details["repo"], "meta-llama/Llama-3.1-8B");
  EXPECT_EQ(model->details["revisions"], 2);
  EXPECT_EQ(model->details["redownload_bytes"], model->size_bytes);
  EXPECT_EQ(model->size_bytes, sorvane::testing::du_bytes(path));
  // The newer of the two blobs, 1710000000 against 1700000000. The folders and notes.txt were
  // stamped 1600000000, so none of them can explain this value.
  EXPECT_EQ(model->last_activity, 1710000000);
  ASSERT_TRUE(model->cleanup);
  // The whole repository folder goes, as snapshots and blobs belong together.
  EXPECT_EQ(*model->cleanup, Cleanup::trash({path}));

  const Finding* dataset = named(findings, "squad");
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->kind, "hf-dataset");
  // A repository without a snapshots folder reports zero revisions and is still listed.
  EXPECT_EQ(dataset->details["revisions"], 0);
  EXPECT_EQ(named(findings, "user/demo")->kind, "hf-space");
}

TEST(Huggingface, UsesTheFirstRealHubFolderOnly) {
  TempDir t;
  t.write_sized("home/.cache/huggingface/hub/models--default/blobs/a", 5000);
  t.write_sized("custom/models--custom/blobs/a", 5000);
  t.write_sized("hfhome/hub/models--hfhome/blobs/a", 5000);
  // The link leads to a folder that does hold a model, so a detector that followed it would report
  // "custom" and not "default".
  t.symlink(t / "custom", "linked");
  const std::string home = t / "home";

  // HF_HUB_CACHE names the hub folder itself, while HF_HOME names its parent and "hub" is added.
  // XDG_CACHE_HOME takes the place of ~/.cache, so the last case finds nothing even though the
  // home folder holds a model.
  struct Case {
    EnvMap vars;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {"default"}},
      {{{"HF_HUB_CACHE", "custom"}}, {"default"}},                                     // relative: ignored
      {{{"HF_HUB_CACHE", t / "missing"}, {"HF_HOME", t / "hfhome"}}, {"hfhome"}},     // missing: next one
      {{{"HF_HUB_CACHE", t / "custom"}, {"HF_HOME", t / "hfhome"}}, {"custom"}},      // first one wins
      {{{"HUGGINGFACE_HUB_CACHE", t / "custom"}}, {"custom"}},
      {{{"HF_HUB_CACHE", t / "linked"}}, {"default"}},                                // a link is not a folder
      {{{"XDG_CACHE_HOME", t / "nowhere"}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(huggingface(env_with(c.vars), home)), c.want) << (c.vars.empty() ? "" : c.vars.begin()->first);
  }
}

TEST(LmStudio, ScansBothRootsByPublisherAndModel) {
  TempDir t;
  t.write_sized("home/.lmstudio/models/lmstudio-community/Qwen-7B/model.gguf", 8000);
  t.write_sized("home/.lmstudio/models/lmstudio-community/Qwen-7B/sub/part.gguf", 8000);
  // Models sit exactly two folders deep, as publisher and model. Files at either of those levels
  // are not models.
  t.write_sized("home/.lmstudio/models/stray.gguf", 8000);
  t.write_sized("home/.lmstudio/models/pub/stray.gguf", 8000);
  // The same model in the second root is a finding of its own: the two share a name and differ
  // only by path.
  t.write_sized("home/.cache/lm-studio/models/lmstudio-community/Qwen-7B/model.gguf", 8000);
  // Only this nested file carries the later time, so the expected last use can come from nowhere
  // but one level down.
  t.set_mtime("home/.lmstudio/models/lmstudio-community/Qwen-7B/sub/part.gguf", 1720000000);
  t.set_mtime("home/.lmstudio/models/lmstudio-community/Qwen-7B/sub", 1690000000);
  t.set_mtime("home/.lmstudio/models/lmstudio-community/Qwen-7B/model.gguf", 1690000000);
  t.set_mtime("home/.lmstudio/models/lmstudio-community/Qwen-7B", 1690000000);

  const auto findings = lmstudio(env_with({}), t / "home");
  ASSERT_EQ(findings.size(), 2u);
  for (const auto& f : findings) {
    EXPECT_EQ(f.kind, "lmstudio-model");
    EXPECT_EQ(f.details["name"], "lmstudio-community/Qwen-7B");
    EXPECT_EQ(f.details["model"], "lmstudio-community/Qwen-7B");
    EXPECT_EQ(f.reason, "re-downloaded from LM Studio's model catalog");
  }
  EXPECT_EQ(findings[0].path, t / "home/.lmstudio/models/lmstudio-community/Qwen-7B");
  EXPECT_EQ(findings[1].path, t / "home/.cache/lm-studio/models/lmstudio-community/Qwen-7B");
  // A model's sub-folder's children count toward its last use.
  EXPECT_EQ(findings[0].last_activity, 1720000000);
}

TEST(Torch, ReportsTheCacheFolderWithItsContents) {
  TempDir t;
  t.write_sized("home/.cache/torch/hub/checkpoints/resnet.pth", 9000);
  t.mkdir("home/.cache/torch/kernels");
  t.write_sized("torchhome/hub/x.pth", 9000);

  auto findings = torch(env_with({}), t / "home");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].id, "torch-cache:" + t / "home/.cache/torch");
  EXPECT_EQ(findings[0].details["name"], "PyTorch hub & checkpoints");
  // Lists the direct children by name; checkpoints, one level further down, does not appear.
  EXPECT_EQ(findings[0].details["contents"], Json::array({"hub", "kernels"}));
  EXPECT_EQ(findings[0].reason, "model weights re-downloaded by PyTorch on next use");
  // Checks only that a time is present, since these files carry the time of the test run.
  EXPECT_TRUE(findings[0].last_activity);

  // TORCH_HOME replaces the default folder and does not add to it, hence still one finding
  // although both exist.
  findings = torch(env_with({{"TORCH_HOME", t / "torchhome"}}), t / "home");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].path, t / "torchhome");
}

TEST(Whisper, ReportsEachModelFile) {
  TempDir t;
  // Only a ".pt" at the very end is cut from the name: this becomes "base.en", while
  // "tiny.pt.part" stays whole.
  t.write_sized("cache/whisper/base.en.pt", 6000);
  t.write_sized("cache/whisper/tiny.pt.part", 6000);
  // The detector looks at files directly in the folder, so this one is not reported.
  t.write_sized("cache/whisper/sub/large.pt", 6000);
  t.write("cache/whisper/empty.pt", "");  // no blocks: dropped

  const auto findings = whisper(env_with({{"XDG_CACHE_HOME", t / "cache"}}), t / "home");
  EXPECT_EQ(names(findings), (std::vector<std::string>{"whisper base.en", "whisper tiny.pt.part"}));
  EXPECT_EQ(findings[0].details["model"], "base.en");
  EXPECT_EQ(findings[0].kind, "whisper-model");
  EXPECT_EQ(findings[0].path, t / "cache/whisper/base.en.pt");
  EXPECT_EQ(findings[0].reason, "re-downloaded by whisper on next use");

  // A cache folder that is itself a symbolic link is not entered, even with a model behind it.
  TempDir linked;
  linked.write_sized("real/base.pt", 6000);
  linked.symlink(linked / "real", "home/.cache/whisper");
  EXPECT_TRUE(whisper(env_with({}), linked / "home").empty());
}

}  // namespace
}  // namespace sorvane::system::ai
