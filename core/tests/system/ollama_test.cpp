/*
 * Checks how an Ollama models folder becomes findings, from tag names and manifest text up to
 * whole folder trees built in a temporary directory. Manifests name blobs as `sha256:x` while the
 * blob files are called `sha256-x`, and the tests link a tag to its blobs by using the same suffix
 * in both. Files are written first, then their modification times are set, then the tree is
 * scanned once. Findings are mostly looked up by kind and name, so those checks do not depend on
 * the order of the result.
 */
#include "sorvane/system/ollama.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::system::ai {
namespace {

using sorvane::testing::TempDir;

// Returns the first match as a pointer into `findings`, so the vector must outlive it, or null
// when nothing matches. A finding without a name compares as the empty string.
const Finding* with_kind_name(const std::vector<Finding>& findings, std::string_view kind, std::string_view name) {
  for (const auto& f : findings) {
    if (f.kind == kind && f.details.value("name", "") == name) return &f;
  }
  return nullptr;
}

// Builds a manifest that `manifest_blobs` accepts. The config digest counts as one more blob
// beside the layers, so one layer plus a config is reported as two layers.
std::string manifest(std::initializer_list<std::string_view> layers, std::string_view config) {
  Json doc = {{"schemaVersion", 2}, {"layers", Json::array()}};
  // The size of 1 is filler: the findings tests expect totals measured on the blob files, not
  // summed from the manifest.
  for (auto d : layers) doc["layers"].push_back({{"digest", d}, {"size", 1}});
  doc["config"] = {{"digest", config}};
  return doc.dump();
}

// The host is dropped from the name when it is exactly `registry.ollama.ai`, and `library` is
// dropped only together with that host. So `private-registry` keeps `library`, and the capital R
// in the last case is enough to keep the full name.
TEST(OllamaModelName, FollowsTheRegistryAndNamespace) {
  struct Case {
    std::string_view host, ns, model, tag, want;
  } cases[] = {
      {"registry.ollama.ai", "library", "llama3", "latest", "llama3:latest"},
      {"registry.ollama.ai", "someuser", "llama3", "latest", "someuser/llama3:latest"},
      {"private-registry", "someuser", "llama3", "latest", "private-registry/someuser/llama3:latest"},
      {"private-registry", "library", "llama3", "8b", "private-registry/library/llama3:8b"},
      {"Registry.ollama.ai", "library", "m", "t", "Registry.ollama.ai/library/m:t"},
  };
  for (const auto& c : cases) EXPECT_EQ(ollama_model_name(c.host, c.ns, c.model, c.tag), c.want);
}

// Each string digest has all its colons turned into dashes, as `a:b:c` gives `a-b-c`, and
// duplicates collapse in the set. Entries of the wrong type are skipped one by one, but a manifest
// left without any usable digest gives no value instead of an empty set. Whitespace after the
// document is accepted; other trailing text rejects the whole manifest.
TEST(ManifestBlobs, ReadsStringDigestsOfLayersAndConfig) {
  using Set = std::set<std::string>;
  struct Case {
    std::string_view text;
    std::optional<Set> want;
  } cases[] = {
      {R"({"layers":[{"digest":"sha256:aa"},{"digest":"sha256:bb"}],"config":{"digest":"sha256:cc"}})",
       Set{"sha256-aa", "sha256-bb", "sha256-cc"}},
      {"{\"layers\":[{\"digest\":\"sha256:aa\"},{\"digest\":\"sha256:aa\"}]}\n\t \r", Set{"sha256-aa"}},
      {R"({"layers":[{"digest":"sha256:aa"}]} trailing)", std::nullopt},
      {R"({"layers":[{"digest":"sha256:aa"}]}{})", std::nullopt},
      {R"({"layers":{"digest":"sha256:aa"},"config":{"digest":"sha256:cc"}})", Set{"sha256-cc"}},
      {R"({"layers":[{"digest":7},{"digest":"sha256:bb"}],"config":{"digest":null}})", Set{"sha256-bb"}},
      {R"({"layers":[{"digest":7}],"config":{"digest":["x"]}})", std::nullopt},
      {R"({"layers":["sha256:aa", 3, null],"config":"sha256:cc"})", std::nullopt},
      {R"([{"digest":"sha256:aa"}])", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
      {R"({"config":{"digest":"a:b:c"}})", Set{"a-b-c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(manifest_blobs(c.text), c.want) << c.text;
}

// Parsing that recursed once per bracket could exhaust the stack here and end the whole test run
// instead of failing one check.
TEST(ManifestBlobs, SurvivesDeepNesting) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Balanced brackets are valid JSON, but the top level is an array and not an object, so there is
  // still no value.
  EXPECT_EQ(manifest_blobs(deep), std::nullopt);
  EXPECT_EQ(manifest_blobs(std::string(100000, '[')), std::nullopt);
}

// Two tags of one model, a variant sharing the base's layers, a blob left by an
// interrupted pull, a manifest naming a blob that is gone, and names that must
// never reach `ollama rm` as an option.
TEST(OllamaFindings, AttributesEachBlobToTheModelsThatUseIt) {
  TempDir t;
  const std::string m = "models/";
  const std::string lib = m + "manifests/registry.ollama.ai/library/";
  t.write_sized(m + "blobs/sha256-weights", 40000);
  t.write_sized(m + "blobs/sha256-cfgbase", 4096);
  t.write_sized(m + "blobs/sha256-cfgvariant", 8192);
  t.write_sized(m + "blobs/sha256-solo", 12288);
  // No manifest below names this blob, so it has to end up in the unreferenced finding.
  t.write_sized(m + "blobs/sha256-partial-partial", 16384);
  t.write(lib + "llama3/latest", manifest({"sha256:weights"}, "sha256:cfgbase"));
  t.write(lib + "llama3/8b", manifest({"sha256:weights"}, "sha256:cfgbase"));
  t.write(lib + "llama3-variant/latest", manifest({"sha256:weights"}, "sha256:cfgvariant"));
  // Three digests, of which only `solo` has a blob file: the model is expected with 3 layers and 2
  // missing.
  t.write(m + "manifests/private-registry/someuser/solo/v1", manifest({"sha256:solo", "sha256:gone"}, "sha256:gone2"));
  t.write(lib + "-rm/latest", manifest({"sha256:solo"}, "sha256:cfgbase"));
  // Both this manifest and the next are unusable, one for the text after the JSON and one for
  // having no string digest, so neither may become a model or a user of `weights`.
  t.write(lib + "broken/latest", "{\"layers\":[{\"digest\":\"sha256:weights\"}]} junk");
  t.write(lib + "nodigests/latest", R"({"layers":[{"digest":1}]})");
  // A tag sits exactly four levels below `manifests`: host, namespace, model, tag. This file is
  // one level too deep and the `stray` one is too shallow; if either were read, the model list and
  // the final count would change.
  t.write(lib + "llama3/sub/deeper", manifest({"sha256:weights"}, "sha256:cfgbase"));
  t.write(m + "manifests/registry.ollama.ai/stray", manifest({"sha256:weights"}, "sha256:cfgbase"));
  // Times are set after all writes, since writing a file again would move its time to now.
  t.set_mtime(m + "blobs/sha256-weights", 1700000000);
  t.set_mtime(m + "blobs/sha256-cfgbase", 1710000000);
  t.set_mtime(m + "blobs/sha256-cfgvariant", 1690000000);
  t.set_mtime(m + "blobs/sha256-solo", 1680000000);
  t.set_mtime(m + "blobs/sha256-partial-partial", 1650000000);
  t.set_mtime(lib + "llama3-variant/latest", 1600000000);
  t.set_mtime(m + "manifests/private-registry/someuser/solo/v1", 1690000001);

  const auto findings = ollama_findings(t / "models");
  // Expected sizes are measured on the files themselves, so the test does not assume that disk
  // usage equals the length passed to `write_sized`.
  const auto weights = sorvane::testing::du_bytes(t / (m + "blobs/sha256-weights"));
  const auto cfgbase = sorvane::testing::du_bytes(t / (m + "blobs/sha256-cfgbase"));
  const auto cfgvariant = sorvane::testing::du_bytes(t / (m + "blobs/sha256-cfgvariant"));
  const auto solo = sorvane::testing::du_bytes(t / (m + "blobs/sha256-solo"));
  const auto partial = sorvane::testing::du_bytes(t / (m + "blobs/sha256-partial-partial"));

  // Two tags of one model count as two users. Everything `llama3:latest` needs is also needed by
  // `llama3:8b`, so neither has bytes of its own.
  for (const char* tag : {"llama3:latest", "llama3:8b"}) {
    const Finding* f = with_kind_name(findings, "ollama-model", tag);
    ASSERT_NE(f, nullptr) << tag;
    EXPECT_EQ(f->size_bytes, 0u);  // kept although empty
    EXPECT_EQ(f->details["total_bytes"], weights + cfgbase);
    EXPECT_EQ(f->details["shared_bytes"], weights + cfgbase);
    EXPECT_EQ(f->details["redownload_bytes"], weights + cfgbase);
    EXPECT_EQ(f->details["layers"], 2);
    // With nothing missing the key is left out, not set to 0.
    EXPECT_FALSE(f->details.contains("missing_layers"));
    EXPECT_EQ(f->status, Status::Removable);
    ASSERT_TRUE(f->cleanup);
    EXPECT_EQ(f->cleanup->command, (std::vector<std::string>{"ollama", "rm", tag}));
    // The command does the whole removal; listing blob paths as well would hit layers that other
    // models still use.
    EXPECT_TRUE(f->cleanup->paths.empty());
  }
  const Finding* llama = with_kind_name(findings, "ollama-model", "llama3:latest");
  // `/` binds tighter than `+`, so this is the prefix followed by the full path of the tag file.
  EXPECT_EQ(llama->id, "ollama-model:" + t / (lib + "llama3/latest"));
  EXPECT_EQ(llama->details["model"], "llama3:latest");
  EXPECT_EQ(llama->reason, "re-downloaded with `ollama pull`; size_bytes counts only layers no other model uses");

  const Finding* variant = with_kind_name(findings, "ollama-model", "llama3-variant:latest");
  ASSERT_NE(variant, nullptr);
  // Only the variant's own config is counted, because `weights` is also used by both `llama3`
  // tags.
  EXPECT_EQ(variant->size_bytes, cfgvariant);
  EXPECT_EQ(variant->details["shared_bytes"], weights);
  EXPECT_EQ(variant->last_activity, 1700000000);  // its newest blob, not its older tag file

  const Finding* other = with_kind_name(findings, "ollama-model", "private-registry/someuser/solo:v1");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->details["layers"], 3);
  EXPECT_EQ(other->details["missing_layers"], 2);
  EXPECT_EQ(other->details["total_bytes"], solo);
  EXPECT_EQ(other->last_activity, 1690000001);  // the tag file is newer than its blob
  // "solo" is used by exactly two models: shared, so neither counts it as its own.
  EXPECT_EQ(other->details["shared_bytes"], solo);
  EXPECT_EQ(other->size_bytes, 0u);

  // "-rm:latest" shares "solo" and "cfgbase"; it must not become `ollama rm -rm:latest`.
  const Finding* dash = with_kind_name(findings, "ollama-model", "-rm:latest");
  // The leading dash would make the name look like an option on the command line, so the finding
  // is kept for review without a cleanup.
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(dash->status, Status::Review);
  EXPECT_FALSE(dash->cleanup);
  EXPECT_EQ(dash->details["shared_bytes"], solo + cfgbase);
  EXPECT_EQ(dash->size_bytes, 0u);

  EXPECT_EQ(with_kind_name(findings, "ollama-model", "broken:latest"), nullptr);
  EXPECT_EQ(with_kind_name(findings, "ollama-model", "nodigests:latest"), nullptr);

  const Finding* shared = with_kind_name(findings, "ollama-shared-layers", "Ollama layers shared by several models");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->path, t / "models/blobs");
  // Each shared blob is counted once however many models use it: `weights` and `cfgbase` have
  // three users each, `solo` has two.
  EXPECT_EQ(shared->size_bytes, weights + cfgbase + solo);
  EXPECT_EQ(shared->details["layers"], 3);
  // The names are in byte order: `-` sorts before `:`, which puts `llama3-variant:latest` ahead of
  // `llama3:8b`.
  EXPECT_EQ(shared->details["models"],
            Json::array({"-rm:latest", "llama3-variant:latest", "llama3:8b", "llama3:latest",
                         "private-registry/someuser/solo:v1"}));
  EXPECT_EQ(shared->reason, "shared by 5 models; freed only when all of them are removed");
  EXPECT_EQ(shared->status, Status::Review);
  EXPECT_FALSE(shared->cleanup);
  // The newest of the three shared blobs is `cfgbase`.
  EXPECT_EQ(shared->last_activity, 1710000000);

  const Finding* loose = with_kind_name(findings, "ollama-unreferenced", "Ollama blobs not used by any model");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->size_bytes, partial);
  EXPECT_EQ(loose->details["blobs"], 1);
  EXPECT_EQ(loose->last_activity, 1650000000);
  EXPECT_EQ(loose->id, "ollama-unreferenced:" + t / "models/blobs");
  EXPECT_FALSE(loose->cleanup);

  // Five models, one shared finding and one unreferenced finding; an extra model from a rejected
  // manifest would show up here.
  EXPECT_EQ(findings.size(), 7u);
}

TEST(OllamaFindings, BlobsWithoutManifestsAreAllUnreferenced) {
  TempDir t;
  t.write_sized("models/blobs/sha256-a", 5000);
  t.write_sized("models/blobs/sha256-b", 5000);
  const auto findings = ollama_findings(t / "models");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, "ollama-unreferenced");
  EXPECT_EQ(findings[0].details["blobs"], 2);
}

// With no blob left to date the model by, the time comes from the tag file. The missing layer and
// the missing config make 2.
TEST(OllamaFindings, AModelWhoseBlobsAreAllGoneIsStillReported) {
  TempDir t;
  t.write("models/manifests/registry.ollama.ai/library/gone/latest", manifest({"sha256:a"}, "sha256:b"));
  t.set_mtime("models/manifests/registry.ollama.ai/library/gone/latest", 1700000000);
  const auto findings = ollama_findings(t / "models");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].size_bytes, 0u);
  EXPECT_EQ(findings[0].details["total_bytes"], 0);
  EXPECT_EQ(findings[0].details["missing_layers"], 2);
  EXPECT_EQ(findings[0].last_activity, 1700000000);
}

// `OLLAMA_MODELS` is used only when it is an absolute path to a real folder. The relative value
// and the symlink both fall back to the home, although the link leads to a folder with a blob in
// it.
TEST(Ollama, LocatesTheModelsFolder) {
  TempDir t;
  t.write_sized("home/.ollama/models/blobs/sha256-a", 5000);
  t.write_sized("elsewhere/blobs/sha256-a", 5000);
  t.symlink(t / "elsewhere", "linked");
  const std::string home = t / "home";
  // Gives the path of the first finding, or an empty string when there is none. With one blob and
  // no manifests, that path is the `blobs` folder itself.
  auto from = [&](EnvMap vars) {
    const auto f = ollama(SystemEnv::from_vars(std::move(vars)), home);
    return f.empty() ? std::string() : f[0].path;
  };
  EXPECT_EQ(from({}), t / "home/.ollama/models/blobs");
  EXPECT_EQ(from({{"OLLAMA_MODELS", "elsewhere"}}), t / "home/.ollama/models/blobs");
  EXPECT_EQ(from({{"OLLAMA_MODELS", t / "elsewhere"}}), t / "elsewhere/blobs");
  EXPECT_EQ(from({{"OLLAMA_MODELS", t / "linked"}}), t / "home/.ollama/models/blobs");
  EXPECT_EQ(ollama(SystemEnv::from_vars({}), t / "nohome").size(), 0u);
}

}  // namespace
}  // namespace sorvane::system::ai
