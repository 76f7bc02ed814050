/*
 * Checks which cache folder each package manager detector picks and which cleanup it attaches. A
 * test creates several candidate folders in a temporary tree, then adds configuration files or
 * variables step by step and asks the detector again, so the changed answer shows which source has
 * priority. Later steps build on what earlier ones left behind, so their order matters. Most tests
 * look at the plain items; the last one follows them through to complete findings.
 */
#include <gtest/gtest.h>

#include "base/paths.h"
#include "fixture.h"
#include "sorvane/detector.h"
#include "sorvane/system/packages.h"
#include "item_paths.h"

namespace sorvane::system::packages {
namespace {

using testing::TempDir;

// A fixture home with its XDG folders inside it; variables reach the
// detectors through the snapshot, never through the process environment.
struct Home {
  TempDir t;
  // `t` has to be declared before `home` and `vars`, because their initialisers create folders in
  // it.
  std::string home = t.mkdir("home");
  // `PATH` points to an empty folder, so tools installed on the machine cannot be found through
  // it.
  EnvMap vars{{"HOME", home}, {"PATH", t.mkdir("bin")}};

  // Takes a new snapshot on each call, so a change to `vars` reaches the next detector call but
  // not an environment built earlier.
  SystemEnv env() const { return SystemEnv::from_vars(vars); }
  // Only builds the path; use `mkdir` or `write` when the folder or file has to exist.
  std::string operator/(std::string_view rel) const { return join_path(home, rel); }
  std::string mkdir(std::string_view rel) const { return t.mkdir(std::string("home/") + std::string(rel)); }
  void write(std::string_view rel, std::string_view text) const { t.write(std::string("home/") + std::string(rel), text); }
};

// The last line with the exact key is final even when its value is unusable: `/a` followed by
// `relative` gives no value, not `/a`. Keys are case-sensitive and must match as a whole, so
// `store-dir-extra` does not count. The key may be separated from the value by `=` or by blanks,
// quotes are removed, and `~`, `$HOME` and `${HOME}` become the given home.
TEST(RcPathTest, LastMatchingLineDecides) {
  Home h;
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> want;
  } cases[] = {
      {"store-dir=/a\nstore-dir=/b\n", "store-dir", "/b"},
      {"store-dir=/a\nstore-dir=relative\n", "store-dir", std::nullopt},
      {"store-dir=~/pnpm-store\n", "store-dir", h / "pnpm-store"},
      {"store-dir = \"$HOME/s\"\r\n", "store-dir", h / "s"},
      {"store-dir=${HOME}/t", "store-dir", h / "t"},
      {"store-dir-extra=/x\n", "store-dir", std::nullopt},
      {"store-dir\n", "store-dir", std::nullopt},
      {"  cache-folder \"/data/yarn\"\n", "cache-folder", "/data/yarn"},
      {"[global]\ncache-dir\t/p\n# cache-dir=/q\n", "cache-dir", "/p"},
      {"Store-dir=/a\n", "store-dir", std::nullopt},
  };
  for (const auto& c : cases) {
    h.write(".npmrc", c.text);
    EXPECT_EQ(rc_path(h / ".npmrc", c.key, h.home), c.want) << c.text;
  }
  // The byte 0xff is not valid UTF-8 and makes the whole file unusable, although its first line is
  // fine.
  h.write(".npmrc", "store-dir=/a\n\xff\n");
  EXPECT_FALSE(rc_path(h / ".npmrc", "store-dir", h.home));
  EXPECT_FALSE(rc_path(h / "missing", "store-dir", h.home));
}

// A relative `XDG_CACHE_HOME` counts as unset, which leads to `.cache` below the home. With
// neither a variable nor a home there is no value at all.
TEST(OsCacheTest, RelativeXdgCacheHomeIsIgnored) {
  Home h;
  h.vars["XDG_CACHE_HOME"] = "relative";
  EXPECT_EQ(os_cache(h.env(), h.home, "yarn"), h / ".cache/yarn");
  h.vars["XDG_CACHE_HOME"] = "/xdg/cache";
  EXPECT_EQ(os_cache(h.env(), h.home, "yarn"), "/xdg/cache/yarn");
  EXPECT_FALSE(os_cache(SystemEnv::from_vars({}), "", "yarn"));
}

TEST(NpmTest, LowerCaseAbsoluteVariableOnly) {
  Home h;
  h.mkdir(".npm/_cacache");
  // The variable names the parent folder, and the item reported is `_cacache` inside it.
  const std::string other = h.t.mkdir("other/_cacache");
  h.vars["npm_config_cache"] = "relative";
  EXPECT_EQ(paths_of(npm_items(h.env(), h.home)), std::vector<std::string>{h / ".npm/_cacache"});
  // The lower-case variable is still relative here, so this upper-case one holds the only usable
  // path, and it must still be ignored.
  h.vars["NPM_CONFIG_CACHE"] = h.t / "other";
  EXPECT_EQ(paths_of(npm_items(h.env(), h.home)), std::vector<std::string>{h / ".npm/_cacache"});
  h.vars["npm_config_cache"] = h.t / "other";
  const auto items = npm_items(h.env(), h.home);
  EXPECT_EQ(paths_of(items), std::vector<std::string>{other});
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"npm", "cache", "clean", "--force"}));
  EXPECT_EQ(items[0].reason, kCommonReason);
  EXPECT_EQ(items[0].tier, Tier::Regenerable);
  // An unknown home names no folder, not one relative to the working folder.
  EXPECT_TRUE(npm_items(SystemEnv::from_vars({}), "").empty());
}

TEST(YarnTest, CandidatesAndBerryMirror) {
  Home h;
  const std::string berry = h.t.mkdir("data/berry/cache");
  const std::string classic = h.t.mkdir("data/yarn");
  h.mkdir(".cache/yarn");
  h.mkdir(".yarn/berry/cache");
  // Both default folders exist, but just the first candidate is reported.
  EXPECT_EQ(paths_of(yarn_items(h.env(), h.home)), std::vector<std::string>{h / ".cache/yarn"});

  h.write(".yarnrc", "cache-folder \"" + classic + "\"\n");
  auto items = yarn_items(h.env(), h.home);
  EXPECT_EQ(paths_of(items), std::vector<std::string>{classic});
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"yarn", "cache", "clean"}));

  // The variable wins over `.yarnrc`, which is still in place. The berry folder gets the command
  // with `--mirror`, unlike the classic one above.
  h.vars["YARN_CACHE_FOLDER"] = berry;
  items = yarn_items(h.env(), h.home);
  EXPECT_EQ(paths_of(items), std::vector<std::string>{berry});
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"yarn", "cache", "clean", "--mirror"}));
}

TEST(BunTest, LinkedCacheIsNotReported) {
  Home h;
  const std::string real = h.t.mkdir("real-cache");
  // The link leads to an existing folder, so an empty result means the link itself was refused.
  h.t.symlink(real, "home/.bun/install/cache");
  EXPECT_TRUE(bun_items(h.env(), h.home).empty());
  // `BUN_INSTALL` stands for the whole `.bun` folder, so the cache is looked for in
  // `install/cache` below it.
  h.vars["BUN_INSTALL"] = h.t / "bun";
  h.t.mkdir("bun/install/cache");
  const auto items = bun_items(h.env(), h.home);
  EXPECT_EQ(paths_of(items), std::vector<std::string>{h.t / "bun/install/cache"});
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"bun", "pm", "cache", "rm"}));
}

TEST(PipTest, ConfigurationChain) {
  Home h;
  // `a`, `b` and `data` all exist, so the result is decided by the order of the sources and not by
  // which folder happens to be there.
  const std::string a = h.t.mkdir("a"), b = h.t.mkdir("b"), data = h.t.mkdir("data-pip");
  h.mkdir(".cache/pip");
  // The user's file: "cache-dir" is asked before "cache_dir".
  h.write(".config/pip/pip.conf", "[global]\ncache-dir = " + b + "\ncache_dir = " + a + "\n");
  EXPECT_EQ(paths_of(pip_items(h.env(), h.home)), std::vector<std::string>{b});

  // PIP_CONFIG_FILE wins; a relative "cache-dir" there falls to its "cache_dir".
  const std::string conf = h.t.write("pip.conf", "cache-dir = relative\ncache_dir = " + data + "\n");
  h.vars["PIP_CONFIG_FILE"] = conf;
  EXPECT_EQ(paths_of(pip_items(h.env(), h.home)), std::vector<std::string>{data});
  // Neither key usable there: the next file is asked.
  h.t.write("pip.conf", "cache-dir = relative\n");
  EXPECT_EQ(paths_of(pip_items(h.env(), h.home)), std::vector<std::string>{b});

  // The variable wins over both configuration files, which still name other folders.
  h.vars["PIP_CACHE_DIR"] = a;
  const auto items = pip_items(h.env(), h.home);
  EXPECT_EQ(paths_of(items), std::vector<std::string>{a});
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"pip", "cache", "purge"}));
}

TEST(CondaTest, SearchPathEntriesThenKnownInstallations) {
  Home h;
  const std::string pkgs = h.t.mkdir("opt/pkgs");
  h.mkdir("miniconda3/pkgs");
  h.mkdir(".conda/pkgs");
  // Three entries with one usable folder: the relative one is skipped, and the last is the first
  // path again with `/.` added, so it must not be listed twice.
  h.vars["CONDA_PKGS_DIRS"] = pkgs + ":relative/pkgs:" + pkgs + "/.";
  const auto items = conda_items(h.env(), h.home);
  // Unlike npm or yarn, every existing candidate is reported, with the search path entries ahead
  // of the folders in the home.
  EXPECT_EQ(paths_of(items), (std::vector<std::string>{pkgs, h / "miniconda3/pkgs", h / ".conda/pkgs"}));
  // Conda can hard-link package files into environments, so deleting the cache may free less than
  // its size.
  EXPECT_EQ(items[0].details, (Json{{"size_is_upper_bound", true}}));
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"conda", "clean", "--all", "--yes"}));
}

TEST(CargoTest, RegistryAndGitEachWhenARealFolder) {
  Home h;
  h.mkdir(".cargo/registry");
  // `git` is a link to a real folder and is skipped without affecting `registry` beside it.
  h.t.symlink(h.t.mkdir("elsewhere"), "home/.cargo/git");
  auto items = cargo_items(h.env(), h.home);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "cargo-registry");
  // Without a command the finding is cleaned up by moving the folder to the trash, as the last
  // test in this namespace shows.
  EXPECT_FALSE(items[0].command);

  h.vars["CARGO_HOME"] = h.t / "cargo";
  h.t.mkdir("cargo/registry");
  h.t.mkdir("cargo/git");
  items = cargo_items(h.env(), h.home);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].path, h.t / "cargo/registry");
  EXPECT_EQ(items[1].id, "cargo-git");
}

// For the module cache, `GOMODCACHE` is asked first and then `pkg/mod` below the Go path; the
// variables come before the env file, and the home's `go` folder is the default.
TEST(GoTest, EnvironmentFileAndVariables) {
  Home h;
  h.mkdir("go/pkg/mod");
  h.mkdir(".cache/go-build");
  auto items = go_items(h.env(), h.home);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].path, h / "go/pkg/mod");
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"go", "clean", "-modcache"}));
  EXPECT_EQ(items[1].path, h / ".cache/go-build");
  EXPECT_EQ(items[1].reason, "build cache, rebuilt on the next `go build`");

  // Only the first GOPATH entry counts; a relative one defers to the env file.
  const std::string a = h.t.mkdir("a/go/pkg/mod");
  h.t.mkdir("b/go/pkg/mod");
  // `/` binds tighter than `+`, so this joins two full paths with a colon. Both folders exist,
  // which shows that the second entry is left out by rule.
  h.vars["GOPATH"] = h.t / "a/go" + ":" + h.t / "b/go";
  EXPECT_EQ(go_items(h.env(), h.home)[0].path, a);
  const std::string envpath = h.t.mkdir("envgo/pkg/mod");
  h.write(".config/go/env", "GOPATH=" + h.t / "envgo" + "\nGOMODCACHE=/x/mod\nGOCACHE=" + h.t.mkdir("gocache") + "\n");
  h.vars["GOPATH"] = "relative/go";
  items = go_items(h.env(), h.home);
  EXPECT_EQ(items[0].path, envpath);  // /x/mod does not exist: the Go path's pkg/mod
  EXPECT_EQ(items[1].path, h.t / "gocache");

  // GOENV names the file; GOMODCACHE and GOCACHE variables win over it.
  const std::string mod = h.t.mkdir("mod"), build = h.t.mkdir("build");
  // `GOENV` replaces `.config/go/env`, which still exists and would otherwise lead to
  // `envgo/pkg/mod`.
  h.vars["GOENV"] = h.t.write("goenv", "GOMODCACHE=" + h.t.mkdir("filemod") + "\n");
  EXPECT_EQ(go_items(h.env(), h.home)[0].path, h.t / "filemod");
  h.vars["GOMODCACHE"] = mod;
  h.vars["GOCACHE"] = build;
  items = go_items(h.env(), h.home);
  // The module cache comes first and the build cache second; the indexes used above rely on this
  // order.
  EXPECT_EQ(paths_of(items), (std::vector<std::string>{mod, build}));
}

TEST(TrashOnlyCachesTest, GradleMavenAndCocoaPods) {
  Home h;
  h.mkdir(".gradle/caches");
  h.mkdir(".m2/repository");
  h.mkdir("Library/Caches/CocoaPods");
  const auto g = gradle_items(h.env(), h.home);
  const auto m = maven_items(h.env(), h.home);
  const auto c = cocoapods_items(h.env(), h.home);
  ASSERT_EQ(g.size() + m.size() + c.size(), 3u);
  EXPECT_EQ(g[0].id, "gradle-cache");
  EXPECT_FALSE(g[0].command);
  EXPECT_EQ(m[0].id, "maven-repository");
  EXPECT_FALSE(m[0].command);
  EXPECT_EQ(c[0].command, (std::vector<std::string>{"pod", "cache", "clean", "--all"}));
  // The folder named by the variable does not exist, and `.gradle/caches` still does: once the
  // variable is set, the default is no longer tried.
  h.vars["GRADLE_USER_HOME"] = h.t / "gradle";
  EXPECT_TRUE(gradle_items(h.env(), h.home).empty());
}

TEST(PackageDetectorTest, FindingsCarryTheirCleanup) {
  Home h;
  // The files give the folders some size for the scan to measure.
  h.t.write_sized("home/.npm/_cacache/index/x", 5000);
  h.t.write_sized("home/.cargo/registry/x", 5000);
  h.mkdir(".cargo/git");  // empty folder: still has its own allocation
  ScanContext ctx({}, h.home);
  const auto npm_f = npm(h.env(), ctx);
  ASSERT_EQ(npm_f.size(), 1u);
  EXPECT_EQ(npm_f[0].id, "npm-cache:" + h / ".npm/_cacache");
  EXPECT_EQ(npm_f[0].status, Status::Removable);
  // npm has its own clean command and so gets a run cleanup, while cargo below gets a trash
  // cleanup naming the folder.
  EXPECT_EQ(*npm_f[0].cleanup, Cleanup::run({"npm", "cache", "clean", "--force"}, {}));
  EXPECT_EQ(npm_f[0].details, (Json{{"name", "npm cache"}}));
  const auto cargo_f = cargo(h.env(), ctx);
  // The lower bound leaves open whether the empty `git` folder is reported too; the registry has
  // to come first either way.
  ASSERT_GE(cargo_f.size(), 1u);
  EXPECT_EQ(*cargo_f[0].cleanup, Cleanup::trash({h / ".cargo/registry"}));
  EXPECT_TRUE(maven(h.env(), ctx).empty());
}

}  // namespace
}  // namespace sorvane::system::packages
