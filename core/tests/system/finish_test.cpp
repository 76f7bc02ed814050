/*
 * Covers the last steps of a system scan: finish sizes and dates items and drops empty ones, run
 * merges the findings of many detectors, and the detector table fixes which ones exist and in what
 * order. Small detectors built from lambdas test run by itself. The final test then sends the full
 * table over a prepared home, so that sizing, sorting and timing are checked together.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "fixture.h"
#include "sorvane/detector.h"
#include "sorvane/system/framework.h"
#include "sorvane/system/run.h"
#include "sorvane/system/table.h"

namespace sorvane::system {
namespace {

using testing::TempDir;

Item folder_item(const std::string& path) {
  return Item("thing", path, "Thing", "why", Tier::Regenerable, Category::PackageCaches);
}

TEST(FinishTest, MeasuresDatesAndDropsWhatIsGoneOrEmpty) {
  TempDir t;
  t.write_sized("cache/a/blob", 10000);
  t.set_mtime("cache/a", 1'600'000'000);
  t.set_mtime("cache", 1'500'000'000);

  // The /nowhere paths don't exist, so these items can survive only if a preset size is taken as
  // given and the disk is not consulted.
  Item preset_empty = folder_item("/nowhere/a");
  preset_empty.size_bytes = 0;
  Item preset_kept = folder_item("/nowhere/b");
  preset_kept.size_bytes = 0;
  preset_kept.keep_if_empty = true;
  Item preset_dated = folder_item("/nowhere/c");
  preset_dated.size_bytes = 5;

  const auto out = finish({folder_item(t / "cache"), folder_item(t / "missing"), preset_empty, preset_kept,
                           preset_dated});
  // Five items go in. The missing folder and the preset zero are dropped, while the other zero
  // stays because of keep_if_empty.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].path, t / "cache");
  EXPECT_EQ(out[0].size_bytes, testing::du_bytes(t / "cache"));
  // The child folder's date is later than the 1'500'000'000 of the cache folder itself, and the
  // newer of the two wins.
  EXPECT_EQ(out[0].last_activity, 1'600'000'000);
  EXPECT_FALSE(out[0].details.contains("unreadable_entries"));
  EXPECT_EQ(out[1].path, "/nowhere/b");
  EXPECT_EQ(out[1].size_bytes, 0u);
  EXPECT_FALSE(out[1].last_activity);  // preset sizes are not dated
  EXPECT_EQ(out[2].size_bytes, 5u);
}

TEST(FinishTest, KeepsAPresetLastActivity) {
  TempDir t;
  t.write_sized("c/x", 5000);
  Item item = folder_item(t / "c");
  item.last_activity = 42;
  const auto out = finish({item});
  ASSERT_EQ(out.size(), 1u);
  // Measuring the folder would give the time it was written just now; a value the item already
  // carries must not be replaced.
  EXPECT_EQ(out[0].last_activity, 42);
}

TEST(FinishTest, CountsUnreadableEntries) {
  TempDir t;
  t.write_sized("c/open/x", 5000);
  t.write_sized("c/closed/y", 5000);
  // Opens the temporary folder to other users, because the scan below may run as nobody and has to
  // get through it to reach c.
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  // Mode 0 stops the folder from being listed. It is opened again after the scan, once the block
  // has ended.
  ASSERT_EQ(::chmod((t / "c/closed").c_str(), 0), 0);
  // Declared outside the block so the findings outlast the lowered rights, which must cover the
  // scan but not the later chmod.
  std::vector<Finding> out;
  {
    // Root reads every folder; CI runs as root, so drop to nobody.
    testing::ModeBitsEnforced enforced;
    ASSERT_TRUE(enforced.ok()) << "could not drop root's ids";
    out = finish({folder_item(t / "c")});
  }
  ::chmod((t / "c/closed").c_str(), 0755);
  ASSERT_EQ(out.size(), 1u);
  // The closed folder counts once. The file inside it can't be seen, so it adds neither to this
  // number nor to the size.
  EXPECT_EQ(out[0].details.value("unreadable_entries", 0), 1);
}

// Lets a test supply a detector's result as a function. Whatever the function throws leaves scan
// unchanged, which is how the "boom" case reaches run.
class FnDetector final : public Detector {
 public:
  FnDetector(std::string id, std::function<std::vector<Finding>()> fn) : id_(std::move(id)), fn_(std::move(fn)) {}
  std::string_view id() const override { return id_; }
  Category category() const override { return Category::PackageCaches; }
  Result<std::vector<Finding>> scan(const ScanContext&) const override { return fn_(); }

 private:
  std::string id_;
  std::function<std::vector<Finding>()> fn_;
};

Finding sized(std::string id, std::uint64_t size) {
  Finding f;
  f.id = std::move(id);
  f.size_bytes = size;
  return f;
}

TEST(SystemRunTest, SortsBySizeThenIdAndSkipsADetectorThatThrows) {
  ScanContext ctx({}, "/home/nobody");
  DetectorList list;
  list.push_back(std::make_unique<FnDetector>("first", [] {
    return std::vector<Finding>{sized("b", 5), sized("z", 10)};
  }));
  list.push_back(std::make_unique<FnDetector>("boom", []() -> std::vector<Finding> {
    throw std::runtime_error("boom");
  }));
  list.push_back(std::make_unique<FnDetector>("last", [] {
    return std::vector<Finding>{sized("a", 5), sized("c", 10)};
  }));
  const auto out = run(list, ctx);
  std::vector<std::string> ids;
  for (const auto& f : out.findings) ids.push_back(f.id);
  // Findings from both working detectors are sorted as one list: size 10 first, then 5, with ties
  // ordered by id. Detector order would have given b, z, a, c.
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "z", "a", "b"}));
  // A detector that throws leaves no timing, and those after it still run.
  ASSERT_EQ(out.timings.size(), 2u);
  EXPECT_EQ(out.timings[0].first, "first");
  EXPECT_EQ(out.timings[1].first, "last");

  const auto empty = run(DetectorList{}, ctx);
  EXPECT_TRUE(empty.findings.empty());
  EXPECT_TRUE(empty.timings.empty());
}

TEST(SystemTableTest, TwentyFiveDetectorsInTableOrder) {
  // An empty environment is enough, because only ids and categories are read and nothing is
  // scanned.
  const auto list = detectors_with(std::make_shared<const SystemEnv>(SystemEnv::from_vars({})));
  std::vector<std::string> ids;
  std::vector<std::string> packages;
  for (const auto& d : list) {
    ids.emplace_back(d->id());
    if (d->category() == Category::PackageCaches) packages.emplace_back(d->id());
    EXPECT_NE(d->category(), Category::Xcode);
  }
  // The order is part of the contract, since timings are reported in it. A new detector has to be
  // added here at its place and to the counts of 25 in this and the next test.
  EXPECT_EQ(ids, (std::vector<std::string>{"ollama", "huggingface", "lmstudio", "torch", "whisper", "docker",
                                           "orbstack", "npm", "pnpm", "yarn", "bun", "pip", "uv", "conda", "cargo",
                                           "go", "gradle", "maven", "homebrew", "cocoapods", "android-avd",
                                           "android-system-images", "vscode", "cursor", "jetbrains"}));
  EXPECT_EQ(packages, (std::vector<std::string>{"npm", "pnpm", "yarn", "bun", "pip", "uv", "conda", "cargo", "go",
                                                "gradle", "maven", "homebrew", "cocoapods"}));
  // The default table, built without a given environment, must have the same length.
  EXPECT_EQ(detectors().size(), 25u);
}

TEST(SystemTableTest, RunOverAFixtureHomeReportsLargestFirst) {
  TempDir t;
  const std::string home = t.mkdir("home");
  t.write_sized("home/.npm/_cacache/x", 20000);
  t.write_sized("home/.cargo/registry/x", 60000);
  t.write_sized("home/.cargo/git/x", 20000);
  // Each variable points into the temporary folder and PATH names an empty one, so neither real
  // caches nor installed tools can add findings.
  const auto env = std::make_shared<const SystemEnv>(SystemEnv::from_vars(
      {{"HOME", home}, {"PATH", t.mkdir("bin")}, {"XDG_CACHE_HOME", t.mkdir("cache")},
       {"XDG_CONFIG_HOME", t.mkdir("config")}, {"XDG_DATA_HOME", t.mkdir("data")}}));
  ScanContext ctx({}, home);
  const auto out = run(detectors_with(env), ctx);
  ASSERT_EQ(out.findings.size(), 3u);
  EXPECT_EQ(out.findings[0].kind, "cargo-registry");
  // Equal sizes: by id, so "cargo-git:..." before "npm-cache:...".
  EXPECT_EQ(out.findings[1].kind, "cargo-git");
  EXPECT_EQ(out.findings[2].kind, "npm-cache");
  // Timings cover the detectors that found nothing as well, and keep table order while the
  // findings are sorted by size.
  ASSERT_EQ(out.timings.size(), 25u);
  EXPECT_EQ(out.timings.front().first, "ollama");
  EXPECT_EQ(out.timings.back().first, "jetbrains");
}

}  // namespace
}  // namespace sorvane::system
