/*
 * Checks the detectors that may run a tool to ask where its cache is, and what they do when the
 * tool is missing, refused, wrong or hangs. Fake tools are scripts or copied programs in a `bin`
 * folder that is the whole `PATH`, so nothing installed on the machine answers by accident.
 * Fallback folders are created beside them, and the path reported tells whether the tool's answer
 * or a fallback was used. Tools, variables and folders stay in place between steps, so later
 * expectations depend on earlier ones.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/parse_int.h"
#include "base/paths.h"
#include "fixture.h"
#include "sorvane/system/packages.h"
#include "sorvane/system/tools.h"
#include "item_paths.h"

namespace sorvane::system::packages {
namespace {

using testing::TempDir;

// A fixture home and an isolated PATH holding only the fake tools.
struct ToolHome {
  TempDir t;
  std::string home = t.mkdir("home");
  std::string bin = t.mkdir("bin");
  // The cache base lies outside the home, so a result from it cannot be mistaken for a default
  // below the home.
  EnvMap vars{{"HOME", home}, {"PATH", bin}, {"XDG_CACHE_HOME", t.mkdir("xdg-cache")}};

  SystemEnv env() const { return SystemEnv::from_vars(vars); }
  std::string operator/(std::string_view rel) const { return join_path(home, rel); }
  std::string mkdir(std::string_view rel) const { return t.mkdir(std::string("home/") + std::string(rel)); }
  // Writing a tool again under the same name replaces it for the next detector call.
  std::string tool(std::string_view name, std::string_view body) const {
    return t.script(std::string("bin/") + std::string(name), body);
  }
  // Makes a regular file with the program's bytes under the new name. The stream creates it
  // without execute permission, hence the `chmod` at the end.
  void copy_program(const std::string& from, std::string_view name) const {
    const std::string to = join_path(bin, name);
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    // Closing flushes the data, and Linux refuses to execute a file that is still open for
    // writing.
    out.close();
    ::chmod(to.c_str(), 0755);
  }
};

// The sources are added from the weakest to the strongest, and the earlier ones stay in place, so
// each new result shows that the added source wins.
TEST(PnpmTest, CandidatesInOrderWhenNoPnpmIsInstalled) {
  ToolHome h;
  const std::string xdg_config = h.t.mkdir("xdg-config");
  h.vars["XDG_CONFIG_HOME"] = xdg_config;
  h.t.mkdir("home/.pnpm-store");
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{h / ".pnpm-store"});
  h.t.mkdir("home/.local/share/pnpm/store");
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{h / ".local/share/pnpm/store"});
  const std::string npmrc_store = h.t.mkdir("npmrc-store");
  h.t.write("home/.npmrc", "store-dir=" + npmrc_store + "\n");
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{npmrc_store});
  const std::string rc_store = h.t.mkdir("rc-store");
  h.t.write("xdg-config/pnpm/rc", "store-dir = " + rc_store + "\n");
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{rc_store});
  const std::string var_store = h.t.mkdir("var-store");
  h.vars["NPM_CONFIG_STORE_DIR"] = var_store;
  // A relative value in this variable is passed over and does not hide the usable one in
  // `NPM_CONFIG_STORE_DIR`.
  h.vars["pnpm_config_store_dir"] = "relative";
  const auto items = pnpm_items(h.env(), h.home);
  EXPECT_EQ(paths_of(items), std::vector<std::string>{var_store});
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"pnpm", "store", "prune"}));
  EXPECT_EQ(items[0].details, (Json{{"size_is_upper_bound", true}}));
}

TEST(PnpmTest, OnlyTheRealProgramIsAsked) {
  ToolHome h;
  h.t.mkdir("home/.pnpm-store");
  // The refused scripts create this file when they run, so an empty read shows that they were not
  // started.
  const std::string marker = h.t / "ran";
  // The folder exists, so running a refused script would also show in the reported path.
  const std::string answer = h.t.mkdir("answered-store");

  // A script outside any pnpm package folder is never run.
  h.tool("pnpm", "echo ran > '" + marker + "'\necho '" + answer + "'");
  EXPECT_FALSE(real_pnpm(h.env().tools(h.home)));
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{h / ".pnpm-store"});
  EXPECT_TRUE(testing::read_file(marker).empty());

  // The same script installed as the pnpm package answers.
  ::unlink((h.bin + "/pnpm").c_str());
  const std::string pkg = h.t.script("lib/node_modules/pnpm/bin/pnpm", "echo '" + answer + "'");
  // The name in `bin` is just a link, so the program is accepted for the package folder the link
  // leads to.
  h.t.symlink(pkg, "bin/pnpm");
  EXPECT_TRUE(real_pnpm(h.env().tools(h.home)));
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{answer});

  // A corepack shim is refused even inside a pnpm package folder.
  ::unlink((h.bin + "/pnpm").c_str());
  const std::string shim =
      h.t.script("corepack/node_modules/pnpm/bin/pnpm", "echo ran > '" + marker + "'\necho '" + answer + "'");
  h.t.symlink(shim, "bin/pnpm");
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{h / ".pnpm-store"});
  EXPECT_TRUE(testing::read_file(marker).empty());
}

TEST(PnpmTest, CompiledProgramIsAskedAndItsAnswerChecked) {
  ToolHome h;
  h.t.mkdir("home/.pnpm-store");
  // A compiled pnpm that answers nothing usable: the candidates decide.
  h.copy_program(testing::find_program("true"), "pnpm");
  // A compiled program is accepted without lying in a pnpm package folder, unlike the script in
  // the test above.
  EXPECT_TRUE(real_pnpm(h.env().tools(h.home)));
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{h / ".pnpm-store"});
  // One that answers an existing folder (pwd prints the tool's working folder, "/").
  ::unlink((h.bin + "/pnpm").c_str());
  h.copy_program(testing::find_program("pwd"), "pnpm");
  EXPECT_EQ(paths_of(pnpm_items(h.env(), h.home)), std::vector<std::string>{"/"});
}

TEST(UvTest, ToolAnswerThenVariableThenCacheBase) {
  ToolHome h;
  const std::string base = h.t.mkdir("xdg-cache/uv");
  // Neither a `uv` program nor the variable is there yet, so the cache base decides.
  EXPECT_EQ(paths_of(uv_items(h.env(), h.home)), std::vector<std::string>{base});
  const std::string var = h.t.mkdir("uv-var");
  h.vars["UV_CACHE_DIR"] = var;
  EXPECT_EQ(paths_of(uv_items(h.env(), h.home)), std::vector<std::string>{var});
  const std::string answer = h.t.mkdir("uv-answer");
  // The tool sees the forced offline switch and only its first line counts.
  h.tool("uv", "[ \"$1 $2\" = 'cache dir' ] && [ \"$UV_OFFLINE\" = 1 ] || exit 3\necho '  " + answer + "  '\necho second");
  const auto items = uv_items(h.env(), h.home);
  EXPECT_EQ(paths_of(items), std::vector<std::string>{answer});
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"uv", "cache", "clean"}));
  h.tool("uv", "echo relative/dir");
  // A relative answer is dropped and the search goes on with the variable, which still beats the
  // cache base.
  EXPECT_EQ(paths_of(uv_items(h.env(), h.home)), std::vector<std::string>{var});
}

TEST(HomebrewTest, MissingAnswerFallsBack) {
  ToolHome h;
  // The answer is an absolute path but names no folder. The script stays in place, so every result
  // below is reached after its answer has been rejected.
  h.tool("brew", "echo '" + h.t / "does-not-exist" + "'");
  EXPECT_TRUE(homebrew_items(h.env(), h.home).empty());
  const std::string base = h.t.mkdir("xdg-cache/Homebrew");
  EXPECT_EQ(paths_of(homebrew_items(h.env(), h.home)), std::vector<std::string>{base});
  const std::string var = h.t.mkdir("brew-var");
  h.vars["HOMEBREW_CACHE"] = var;
  const auto items = homebrew_items(h.env(), h.home);
  EXPECT_EQ(paths_of(items), std::vector<std::string>{var});
  EXPECT_EQ(items[0].command, (std::vector<std::string>{"brew", "cleanup", "-s"}));
  EXPECT_EQ(items[0].reason, "downloaded bottles and source archives, re-downloaded on demand");
}

// Reads the process state from Linux's `/proc`. An empty read counts as gone.
bool process_gone(int pid) {
  // Gone, or a zombie waiting for its new parent to reap it.
  const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  // The program name stands in parentheses and may itself contain `)`, so the last one is searched
  // for. In `42 (sleep) Z 1` it is at index 9, and the state letter is at index 11.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST(HangingToolTest, CostsAtMostItsDeadlineAndLeavesNoProcess) {
  ToolHome h;
  const std::string base = h.t.mkdir("xdg-cache/uv");
  const std::string pids = h.t / "pids";
  // The shell starts `sleep` as its own child, records that pid and waits. Stopping only the shell
  // would leave `sleep` running. Its full path is needed because `PATH` holds just the fake tools.
  h.tool("uv", "'" + testing::find_program("sleep") + "' 60 &\necho $! > '" + pids + "'\nwait");
  h.vars["SORVANE_TOOL_TIMEOUT_MS"] = "300";
  const auto start = std::chrono::steady_clock::now();
  const auto items = uv_items(h.env(), h.home);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(paths_of(items), std::vector<std::string>{base});
  EXPECT_LT(took, std::chrono::seconds(20));  // deadline plus generous grace, far below the 60 s sleep

  std::string text = testing::read_file(pids);
  while (!text.empty() && (text.back() == '\n')) text.pop_back();
  const auto pid = parse_u64(text);
  // A pid in the file also proves that the tool really started, so the fallback above was not
  // simply due to a tool that could not run.
  ASSERT_TRUE(pid);
  bool gone = false;
  // Ending the child can take a moment after the detector returns, so this polls up to 100 times
  // at 50 ms, about 5 seconds, before failing.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = process_gone(static_cast<int>(*pid));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone) << "the tool's child survived its deadline";
}

}  // namespace
}  // namespace sorvane::system::packages
