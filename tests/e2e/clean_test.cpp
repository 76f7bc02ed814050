// `sorvane clean` end to end, on a fixture home with fake package tools on
// an isolated PATH: dry runs, option errors, Trash moves with the action log,
// selections, a Trash on another file system and interrupts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "fixture_git.h"
#include "golden_clean.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// Drives the program from outside and checks its output, what is left on disk and the lines of its
// action log. The fixture puts home, Trash and fake tools in one temporary folder; its helpers
// plant a cargo registry, which gets moved, and an npm cache, which a fake npm script empties. The
// signal tests run the program in the background, wait for the script's pid file, send signals,
// and mostly let the script end by writing a release file. An item acted on logs an attempt and
// then a result, while a skipped one logs a single line.
constexpr const char* kEmptyDryRun =
    "\n  Dry run. Nothing will be changed.\n"
    "  ✓ Nothing to clean with these options.\n";

// Keeps the order of the file, which the tests rely on to tell an attempt from its result. A line
// that is not JSON makes the parser throw, which fails the test.
std::vector<Json> log_lines(const std::string& path) {
  std::vector<Json> out;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// Every entry below `root`, the folder itself and the repository's own files
// included, last changed at `secs`: an idle project, as the scan judges it.
void backdate_tree(const std::string& root, std::int64_t secs) {
  // nftw takes a plain function pointer and passes no user data, so the callback can't capture
  // `secs`. A static local needs no capture; the price is that two walks must not run at the same
  // time.
  static std::int64_t when = 0;
  when = secs;
  ::nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int, FTW*) {
        // Access and modification time are both set, and on a link itself rather than on its
        // target.
        const timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
        ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
        // Zero keeps the walk going; another value would end it and leave the remaining entries
        // with fresh times.
        return 0;
      },
      32, FTW_PHYS | FTW_DEPTH);
}

// Running, and not a zombie nobody has reaped yet.
bool alive(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The text looks like "1234 (npm) S 1 ...". The name in parentheses may itself contain ")", so
  // the last one is searched for, and the state letter stands two characters after it.
  const auto paren = stat.rfind(')');
  // A text without a state letter, such as an empty one, counts as not running.
  if (paren == std::string::npos || paren + 2 >= stat.size()) return false;
  const char state = stat[paren + 2];
  return state != 'Z' && state != 'X';
}

class Clean : public ::testing::Test {
 protected:
  Clean() : home_(tmp_.mkdir("home")), bin_(tmp_.mkdir("bin")), trash_(tmp_ / "trash") {}

  std::vector<std::string> env() const {
    std::vector<std::string> e = isolated_env(home_);
    // Entries are rewritten in place and none is added, so the redirection relies on isolated_env
    // supplying both variables. The system folders stay on PATH because the fake npm script calls
    // rm and sleep.
    for (auto& v : e)
      if (v.rfind("PATH=", 0) == 0) v = "PATH=" + bin_ + ":/usr/bin:/bin";
      else if (v.rfind("SORVANE_TRASH_DIR=", 0) == 0) v = "SORVANE_TRASH_DIR=" + trash_;
    // This value comes back as "actor" in the log lines.
    e.push_back("SORVANE_ACTOR=app");
    return e;
  }

  ProgramResult run(std::vector<std::string> args, std::vector<std::string> extra_env = {}) const {
    RunOptions o;
    o.env = env();
    for (auto& v : extra_env) o.env.push_back(v);
    // Tests using this helper give just the options; those that start a Background process bypass
    // it and must spell out "clean" themselves.
    args.insert(args.begin(), "clean");
    return run_sorvane(args, o);
  }

  std::string log_path() const { return home_ + "/.local/state/sorvane/actions.log"; }

  // A cargo registry: moved to the Trash (no tool command).
  std::string cargo(std::uint64_t bytes = 100'000) const {
    tmp_.write_sized("home/.cargo/registry/x/f", bytes);
    return home_ + "/.cargo/registry";
  }

  // An npm cache and a fake npm whose "cache clean" empties it. With `wait`,
  // it first writes its pid and waits for a release file (at most 60 s).
  std::string npm(bool wait = false) const {
    tmp_.write_sized("home/.npm/_cacache/blob", 400'000);
    // Each call appends its arguments to npm.calls, so a test can check both the exact command and
    // how often it ran.
    std::string body = "echo \"$@\" >> '" + tmp_.path() + "/npm.calls'\n";
    // 1200 rounds of 0.05 s make the 60 s limit, which ends the script even if a test fails before
    // it writes the release file. `$$` is the pid of the shell that runs the script.
    if (wait)
      body += "echo $$ > '" + tmp_.path() + "/npm.pid'\n"
              "i=0; while [ ! -e '" + tmp_.path() + "/release' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n";
    // Just the blob goes; the _cacache folder stays, as a test that looks for the result has to
    // know.
    body += "rm -rf '" + home_ + "/.npm/_cacache/blob'\n";
    tmp_.script("bin/npm", body);
    return home_ + "/.npm/_cacache";
  }

  // Must stay the first member: the constructor uses it to make the other paths, and members are
  // initialised in the order of their declaration.
  TempDir tmp_;
  std::string home_, bin_, trash_;
};

TEST_F(Clean, EmptyPlanTextAndDocument) {
  // With nothing to clean, --yes gives the same dry-run text as leaving it out.
  for (auto args : {std::vector<std::string>{"--caches"}, {"--caches", "--yes"}, {"--caches", "--older-than", "0"}}) {
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kEmptyDryRun);
  }
  auto r = run({"--caches", "--json", "--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, sorvane::testing::kEmptyCleanDocument);
  EXPECT_FALSE(exists(log_path())) << "a dry run writes no log";
}

TEST_F(Clean, OptionErrorsComeBeforeAnything) {
  struct Case {
    std::vector<std::string> args;
    std::string code;
    std::string text;
  };
  // The second case breaks two rules at once and fixes which is reported first: the missing --yes
  // comes before the missing terminal.
  const std::vector<Case> cases = {
      {{"--permanent"}, "needs_yes", "--permanent deletes for good, so it needs --yes as well"},
      {{"--permanent", "-i"}, "needs_yes", "hint: add --yes to delete permanently"},
      {{"-i"}, "needs_terminal", "--interactive needs a terminal (stdin and stderr must be a TTY)"},
      {{"-i", "--yes"}, "needs_terminal", "hint: run `sorvane clean` without -i for a dry run"},
  };
  // Something worth cleaning must be there, or the check at the end that nothing was touched would
  // prove nothing.
  cargo();
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.text));
    auto args = c.args;
    // With --json the error goes to stdout as a document with a code, where the text form leaves
    // stdout empty.
    args.push_back("--json");
    auto j = run(args);
    EXPECT_EQ(j.status, 1);
    EXPECT_EQ(Json::parse(j.out)["error"]["code"], c.code);
  }
  EXPECT_TRUE(exists(home_ + "/.cargo/registry"));
}

TEST_F(Clean, DryRunWithoutTerminalNeverPrompts) {
  const std::string registry = cargo();
  auto r = run({"--caches"});
  EXPECT_EQ(r.status, 0);
  // The size shown exceeds the 100,000 bytes written. It fits space on disk in 4 KiB blocks: 25
  // blocks for the file (102,400) and one each for the folders x and registry give 110,592 bytes,
  // rounded to 111 KB.
  EXPECT_THAT(r.out, HasSubstr("    cheap   111 KB  move to Trash  ~/.cargo/registry\n"));
  EXPECT_THAT(r.out, HasSubstr("Would reclaim 111 KB (1 item) · files go to the Trash\n"));
  EXPECT_THAT(r.out, HasSubstr("Run again with --yes to do it."));
  EXPECT_THAT(r.err, Not(HasSubstr("Proceed")));
  EXPECT_TRUE(exists(registry));
}

TEST_F(Clean, YesMovesToTheTrashFolderAndLogsBothSteps) {
  const std::string registry = cargo();
  auto r = run({"--caches", "--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(registry));
  // The entry in the Trash takes the last part of the old path, "registry", and its contents come
  // along unchanged.
  EXPECT_TRUE(exists(trash_ + "/registry/x/f"));
  EXPECT_THAT(r.out, HasSubstr("  Cleaning 1 item · moving files to the Trash · re-checking each item first\n"));
  EXPECT_THAT(r.out, HasSubstr("    ✓    111 KB  trashed  ~/.cargo/registry\n"));
  EXPECT_THAT(r.out, HasSubstr("  Reclaimed 111 KB (1 item)\n"
                               "  Trashed items are in the SORVANE_TRASH_DIR folder; empty it to free the space.\n"
                               "  Action log: ~/.local/state/sorvane/actions.log\n"));

  auto lines = log_lines(log_path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["outcome"], "attempt");
  EXPECT_EQ(lines[1]["outcome"], "done");
  EXPECT_EQ(lines[1]["actor"], "app");
  EXPECT_EQ(lines[1]["trashed"][0]["location"], trash_ + "/registry");

  // The same through the JSON document, with the progress events.
  npm();
  // The registry is already gone, so the npm cache is the single item of this second run. Its
  // attempt and result are appended to the same log, which makes 2 + 2 = 4 lines below.
  auto j = run({"--caches", "--yes", "--json", "--progress", "json"});
  EXPECT_EQ(j.status, 0) << j.err;
  Json doc = Json::parse(j.out);
  EXPECT_EQ(doc["mode"], "execute");
  EXPECT_EQ(doc["log_path"], log_path());
  ASSERT_EQ(doc["items"].size(), 1u);
  EXPECT_EQ(doc["items"][0]["command"], Json::parse(R"(["npm","cache","clean","--force"])"));
  EXPECT_EQ(doc["items"][0]["result"]["outcome"], "done");
  EXPECT_EQ(doc["summary"]["done"], 1);
  EXPECT_EQ(read_file(tmp_ / "npm.calls"), "cache clean --force\n");
  EXPECT_THAT(j.err, HasSubstr(R"("event":"plan","items":1,"type":"progress"})"));
  EXPECT_THAT(j.err, HasSubstr(R"("event":"item","id":"npm-cache:)"));
  EXPECT_EQ(log_lines(log_path()).size(), 4u);
}

// What went to the Trash is named by its device and inode (and birth time
// where the file system keeps one), in the document and the log alike: an
// undo tells by them the entry put back from a rebuild at its old path.
TEST_F(Clean, TrashEntriesCarryTheIdentityOfWhatMoved) {
  cargo();
  auto j = run({"--caches", "--yes", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  const Json entry = Json::parse(j.out)["items"][0]["result"]["trashed"][0];
  struct stat st {};
  // A move within one file system keeps the inode, so the entry's numbers in the Trash are those
  // the folder had at its old path.
  ASSERT_EQ(::lstat((trash_ + "/registry").c_str(), &st), 0);
  EXPECT_EQ(entry["device"], static_cast<std::uint64_t>(st.st_dev));
  EXPECT_EQ(entry["inode"], static_cast<std::uint64_t>(st.st_ino));
  auto lines = log_lines(log_path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["trashed"][0], entry);
}

TEST_F(Clean, OnlyAndOlderThanSelect) {
  cargo();
  npm();
  // Both caches were last used long ago, apart from the npm blob.
  tmp_.set_mtime("home/.cargo/registry/x", 1'500'000'000);
  // 1,500,000,000 seconds after the epoch is July 2017, far beyond the 12 weeks asked for below.
  tmp_.set_mtime("home/.cargo/registry", 1'500'000'000);

  // The pattern is matched against the kind, here cargo-registry. The npm cache is not dropped
  // silently but counted under "excluded".
  Json only = Json::parse(run({"--caches", "--json", "--only", "cargo*"}).out);
  ASSERT_EQ(only["items"].size(), 1u);
  EXPECT_EQ(only["items"][0]["kind"], "cargo-registry");
  EXPECT_EQ(only["excluded"]["only"]["items"], 1);
  EXPECT_EQ(only["selection"]["only"], Json::parse(R"(["cargo*"])"));

  Json old = Json::parse(run({"--caches", "--json", "--older-than", "12w"}).out);
  ASSERT_EQ(old["items"].size(), 1u);
  EXPECT_EQ(old["items"][0]["kind"], "cargo-registry");
  EXPECT_EQ(old["excluded"]["older_than"]["items"], 1);
  // 12 weeks of 7 days: the document gives the age in days, whatever unit the option used.
  EXPECT_EQ(old["selection"]["older_than_days"], 84);

  auto text = run({"--caches", "--only", "nothing-matches"});
  // A pattern that matches nothing is no error: the text is that of an empty plan, plus a line
  // counting both caches as held back.
  EXPECT_EQ(text.out, std::string(kEmptyDryRun) + "  Held back: 2 items not matched by --only\n");
}

TEST_F(Clean, IdleProjectArtifactGoesToTheTrash) {
  if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
  GitFixture git(tmp_);
  const std::string repo = git.repo_with_commit("home/code/app");
  // The rule is committed so that target/ is ignored by git and the working tree has no
  // uncommitted change of its own.
  git.commit(repo, ".gitignore", "target/\n");
  tmp_.write_sized("home/code/app/target/debug/app", 60'000);
  // This has to come last, since the commits and files written above carry fresh times that would
  // make the project look active.
  backdate_tree(repo, kOldDate);

  auto r = run({"--artifacts", "--yes", "--json", home_ + "/code"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  Json doc = Json::parse(r.out);
  EXPECT_EQ(doc["mode"], "execute");
  EXPECT_EQ(doc["scanned_roots"], Json::array({home_ + "/code"}));
  ASSERT_EQ(doc["items"].size(), 1u) << doc.dump(2);
  EXPECT_EQ(doc["items"][0]["category"], "artifacts");
  EXPECT_EQ(doc["items"][0]["project"], repo);
  EXPECT_EQ(doc["items"][0]["result"]["outcome"], "done") << doc.dump(2);
  EXPECT_FALSE(exists(repo + "/target"));
  EXPECT_TRUE(exists(trash_ + "/target/debug/app"));
  EXPECT_TRUE(exists(repo + "/README"));
  auto lines = log_lines(log_path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["outcome"], "attempt");
  EXPECT_EQ(lines[1]["outcome"], "done");
  EXPECT_EQ(lines[1]["target"], repo + "/target");
}

TEST_F(Clean, StripArtifactsKeepsTheWorktree) {
  if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
  GitFixture git(tmp_);
  const std::string repo = git.repo_with_commit("home/code/app");
  git.commit(repo, ".gitignore", "target/\n");
  const std::string wt = git.add_worktree(repo, "home/wt/feature", "feature");
  git.commit(wt, "work.txt", "unpushed work\n");
  tmp_.write_sized("home/wt/feature/target/out.bin", 60'000);
  // Two walks are needed, because the worktree lies outside the repository's folder. The first
  // also reaches the worktree's administrative files, which git keeps in the repository's .git.
  backdate_tree(repo, kOldDate);
  backdate_tree(wt, kOldDate);

  Json dry = Json::parse(run({"--strip-artifacts", "--json", "--no-gh", home_}).out);
  EXPECT_EQ(dry["selection"]["scopes"], Json::array({"worktrees"}));
  ASSERT_EQ(dry["items"].size(), 1u) << dry.dump(2);
  // The item is the build folder inside the worktree, not the worktree, although the scope above
  // is "worktrees".
  EXPECT_EQ(dry["items"][0]["paths"], Json::array({wt + "/target"}));

  auto r = run({"--strip-artifacts", "--yes", "--no-gh", home_});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("trashed  ~/wt/feature/target\n"));
  EXPECT_FALSE(exists(wt + "/target"));
  EXPECT_TRUE(exists(wt + "/work.txt")) << "the worktree itself stays";
  // Git must still know the worktree, beyond its files being there.
  EXPECT_THAT(git.git(repo, {"worktree", "list"}), HasSubstr(wt));
}

// Cleans up a mount before the temporary folder below it is removed.
struct Mounted {
  std::string path;
  bool ok = false;
  explicit Mounted(std::string p) : path(std::move(p)) {
    ok = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=4m") == 0;
  }
  // Does nothing if the mount was refused. MNT_DETACH detaches the mount even while something
  // still uses it, where a plain unmount would fail as busy. A copy of this object would unmount
  // the path a second time, so it should stay a local variable.
  ~Mounted() {
    if (ok) ::umount2(path.c_str(), MNT_DETACH);
  }
};

TEST_F(Clean, TrashOnAnotherFileSystemFailsTheItem) {
  const std::string registry = cargo();
  // A mount point must exist before the mount, and the fixture merely names the Trash folder.
  tmp_.mkdir("trash");
  // A local of the test body, so it is destroyed, and the mount removed, before the fixture's
  // temporary folder goes.
  Mounted m(trash_);
  if (!m.ok) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  struct stat a{}, b{};
  ASSERT_EQ(::stat(registry.c_str(), &a), 0);
  ASSERT_EQ(::stat(trash_.c_str(), &b), 0);
  // The rest has meaning only if a rename between the two folders would cross devices, so the
  // numbers are compared instead of relying on the mount call.
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "the mount did not give a second file system";

  auto r = run({"--caches", "--yes"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("    ✗            failed   ~/.cargo/registry\n"));
  EXPECT_THAT(r.out, HasSubstr("Reclaimed 0 B (0 items) · 1 failed\n"));
  EXPECT_TRUE(exists(registry + "/x/f")) << "nothing moves across file systems";
  EXPECT_FALSE(exists(trash_ + "/registry"));
  auto lines = log_lines(log_path());
  // The attempt is logged here too; the second line records the failure in place of "done".
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["outcome"], "failed");
}

// Ctrl-C, a plain kill and a hang-up of the terminal each stop a cleanup
// after the current item; a second Ctrl-C or kill ends it at once, while
// hang-ups never do (the desktop app's death can send several).
class CleanEnding : public Clean, public ::testing::WithParamInterface<int> {};
class CleanInsisting : public Clean, public ::testing::WithParamInterface<int> {};

// Gives test names ending in INT, TERM or HUP instead of an index. For a number that is no signal
// the function returns null, from which no std::string can be built, so the lists below must hold
// real signals.
std::string signal_name(const ::testing::TestParamInfo<int>& info) { return sigabbrev_np(info.param); }
INSTANTIATE_TEST_SUITE_P(Signals, CleanEnding, ::testing::Values(SIGINT, SIGTERM, SIGHUP), signal_name);
INSTANTIATE_TEST_SUITE_P(Signals, CleanInsisting, ::testing::Values(SIGINT, SIGTERM), signal_name);

TEST_P(CleanEnding, OneFinishesTheCurrentItemAndSkipsTheRest) {
  const std::string cache = npm(/*wait=*/true);
  const std::string registry = cargo();
  // The test depends on the order: the npm item must come first, so that the signal arrives while
  // one item is running and the registry is still waiting.
  Json dry = Json::parse(run({"--caches", "--json"}).out);
  ASSERT_EQ(dry["items"].size(), 2u);
  ASSERT_EQ(dry["items"][0]["kind"], "npm-cache") << "the command item runs first";

  Background p({"clean", "--caches", "--yes"}, env(), tmp_.path());
  // The pid file shows that the command has started. A signal sent earlier could stop the program
  // before the first item.
  ASSERT_TRUE(eventually([&] { return exists(tmp_ / "npm.pid"); })) << read_file(p.err);
  ASSERT_EQ(::kill(p.pid, GetParam()), 0);
  // Written after the signal, so the command is still running when the signal is sent and then
  // ends normally.
  tmp_.write("release");
  // An orderly stop exits with 1, not with 128 plus the signal number as in the test with two
  // signals.
  EXPECT_EQ(p.wait(), 1);

  const std::string out = read_file(p.out);
  EXPECT_THAT(out, HasSubstr("ran      npm cache clean --force\n"));
  EXPECT_THAT(out, HasSubstr("    ↷            skipped  ~/.cargo/registry\n"
                             "                          └ not attempted: interrupted\n"));
  EXPECT_THAT(out, HasSubstr("1 skipped (reasons above)"));
  EXPECT_THAT(read_file(p.err), HasSubstr("warning: interrupted: stopped after the current item\n"));
  EXPECT_TRUE(exists(registry + "/x/f"));
  EXPECT_FALSE(exists(cache + "/blob"));

  auto lines = log_lines(log_path());
  // The npm cache has an attempt and a result; the registry, never begun, has its skipped line and
  // no attempt.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["outcome"], "attempt");
  EXPECT_EQ(lines[1]["outcome"], "done");
  EXPECT_EQ(lines[2]["outcome"], "skipped");
  EXPECT_EQ(lines[2]["message"], "not attempted: interrupted");
}

TEST_P(CleanInsisting, TwoKillTheCommandAndExitWithTheSignal) {
  npm(/*wait=*/true);
  const std::string registry = cargo();
  Background p({"clean", "--caches", "--yes"}, env(), tmp_.path());
  ASSERT_TRUE(eventually([&] { return exists(tmp_ / "npm.pid"); })) << read_file(p.err);
  // The shell creates the file before echo writes into it, so its existence is not enough:
  // std::stoi would throw on an empty text.
  ASSERT_TRUE(eventually([&] { return !read_file(tmp_ / "npm.pid").empty(); }));
  const pid_t tool = std::stoi(read_file(tmp_ / "npm.pid"));
  ASSERT_EQ(::kill(p.pid, GetParam()), 0);
  // A second signal of the same number is merged with one still pending, so the pause gives the
  // first time to be delivered. Without it the program might see a single signal and wait for the
  // command.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::kill(p.pid, GetParam()), 0);
  // 130 for SIGINT (128 + 2) and 143 for SIGTERM (128 + 15).
  EXPECT_EQ(p.wait(), 128 + GetParam());

  // No release file is written in this test, so without a kill the script would wait out its 60 s.
  // The check is repeated because the process may vanish slightly after the program has exited.
  EXPECT_TRUE(eventually([&] { return !alive(tool); })) << "the cleanup command's group was killed";
  const std::string out = read_file(p.out);
  // The program ended at once, so not even a summary was printed.
  EXPECT_THAT(out, Not(HasSubstr("Reclaimed")));
  EXPECT_TRUE(exists(registry + "/x/f"));
  auto lines = log_lines(log_path());
  ASSERT_EQ(lines.size(), 1u) << "the attempt was logged before the command started";
  EXPECT_EQ(lines[0]["outcome"], "attempt");
  EXPECT_EQ(lines[0]["kind"], "npm-cache");
}

TEST_F(Clean, HangUpsNeverEndTheCurrentItem) {
  npm(/*wait=*/true);
  const std::string registry = cargo();
  Background p({"clean", "--caches", "--yes"}, env(), tmp_.path());
  ASSERT_TRUE(eventually([&] { return !read_file(tmp_ / "npm.pid").empty(); })) << read_file(p.err);
  // The pauses keep the hang-ups from merging into one, so the program really faces repeated ones.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(::kill(p.pid, SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  tmp_.write("release");
  // An orderly stop again, not 129 (128 + 1): the hang-ups after the first changed nothing.
  EXPECT_EQ(p.wait(), 1);

  auto lines = log_lines(log_path());
  // The same three lines as after one signal: attempt and done for the npm cache, skipped for the
  // registry.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]["kind"], "npm-cache");
  EXPECT_EQ(lines[1]["outcome"], "done");
  EXPECT_EQ(lines[2]["message"], "not attempted: interrupted");
  EXPECT_TRUE(exists(registry + "/x/f"));
}

}  // namespace
}  // namespace sorvane::testing
