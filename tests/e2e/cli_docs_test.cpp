// Man pages and completion scripts: written where asked, accepted by the
// tools that read them, and complete what the parser accepts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <set>

#include "fixture.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;

// Runs the program to produce man pages and completion scripts, then hands the results to the
// tools that read them: groff for the pages, the shells themselves for the scripts. The fixture
// keeps two temporary folders, one from which the environment is built and one that receives
// output. Page contents are held against the program's own --help text, so the pages must name the
// options the help names. The bash script is also executed, with completion requests fed to it by
// hand.
const char* const kPages[] = {"sorvane.1",       "sorvane-scan.1",  "sorvane-worktrees.1",
                              "sorvane-caches.1", "sorvane-clean.1", "sorvane-completions.1"};

class Docs : public ::testing::Test {
 protected:
  // An output folder given relatively, such as "out", lands in work_ when the test passes that as
  // cwd.
  RunOptions opts(std::string cwd = {}) {
    RunOptions o;
    o.env = isolated_env(home_.path());
    o.cwd = std::move(cwd);
    return o;
  }
  // A tool that cannot be found yields status -1 and a message in err, so a test expecting 0 fails
  // rather than skips.
  ProgramResult tool(const std::string& name, const std::vector<std::string>& args) {
    std::string path = find_program(name);
    if (path.empty()) return ProgramResult{-1, "", name + " is not installed"};
    return run_program(path, args, opts());
  }
  bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
  }
  TempDir home_;
  TempDir work_;
};

TEST_F(Docs, ManModeWritesTheSixPagesAndReplacesThem) {
  // The second round meets the pages of the first and must overwrite them just as silently.
  for (int round = 0; round < 2; ++round) {
    auto r = run_sorvane({"__generate-man", "out"}, opts(work_.path()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  for (const char* page : kPages) EXPECT_TRUE(exists(work_ / (std::string("out/") + page))) << page;
  // None of a, a/b and a/b/c exists yet, so the program has to create every level.
  EXPECT_EQ(run_sorvane({"__generate-man", "a/b/c"}, opts(work_.path())).status, 0);
  EXPECT_TRUE(exists(work_ / "a/b/c/sorvane-clean.1"));
}

TEST_F(Docs, ManModeFailuresNameTheirContext) {
  // A regular file stands where the output folder should go, so creating the folder fails.
  std::string file = work_.write("plain", "x");
  auto r = run_sorvane({"__generate-man", file}, opts());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("error: creating " + file + ": "));

  // A folder where a page should go cannot be written, even as root.
  work_.mkdir("pages/sorvane-clean.1");
  auto w = run_sorvane({"__generate-man", work_ / "pages"}, opts());
  EXPECT_EQ(w.status, 1);
  EXPECT_THAT(w.err, ::testing::StartsWith("error: writing " + (work_ / "pages/sorvane-clean.1") + ": "));
  // The caches page comes before the blocked clean page and the completions page after it: earlier
  // pages stay, and writing stops at the first failure.
  EXPECT_TRUE(exists(work_ / "pages/sorvane-caches.1"));
  EXPECT_FALSE(exists(work_ / "pages/sorvane-completions.1"));
}

TEST_F(Docs, PagesRenderCleanlyAndListEveryOption) {
  ASSERT_EQ(run_sorvane({"__generate-man", work_ / "man"}, opts()).status, 0);
  // An empty command list stands for the top level, whose help is plain `sorvane --help`.
  const std::pair<const char*, std::vector<std::string>> pages[] = {
      {"sorvane.1", {}},
      {"sorvane-scan.1", {"scan"}},
      {"sorvane-worktrees.1", {"worktrees"}},
      {"sorvane-caches.1", {"caches"}},
      {"sorvane-clean.1", {"clean"}},
      {"sorvane-completions.1", {"completions"}},
  };
  // A letter must follow the two dashes, so a bare "--" is not taken for an option, while
  // "--older-than" matches whole.
  const std::regex option("--[a-z][a-z-]*");
  for (const auto& [page, command] : pages) {
    SCOPED_TRACE(page);
    std::string path = work_ / (std::string("man/") + page);
    // With -z groff formats but prints nothing, and -ww turns on all warnings, so anything on
    // stderr is a complaint about the page.
    auto check = tool("groff", {"-man", "-Tutf8", "-ww", "-z", path});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    // The -P options go to the terminal driver and turn off bold, underline and overstriking,
    // which would otherwise break up the option names searched for below.
    auto text = tool("groff", {"-man", "-Tutf8", "-ww", "-P-cbou", path});
    ASSERT_EQ(text.status, 0) << text.err;

    std::vector<std::string> help_args = command;
    help_args.push_back("--help");
    std::string help = run_sorvane(help_args, opts()).out;
    std::set<std::string> options;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) options.insert(it->str());
    // Without this, a help run that printed nothing would let the loop below pass without checking
    // anything.
    ASSERT_FALSE(options.empty());
    for (const auto& o : options) EXPECT_THAT(text.out, HasSubstr(o));
  }
}

TEST_F(Docs, CompletionScriptsPassTheShellsSyntaxChecks) {
  for (const char* shell : {"bash", "zsh", "fish"}) {
    SCOPED_TRACE(shell);
    auto r = run_sorvane({"completions", shell}, opts());
    ASSERT_EQ(r.status, 0);
    std::string script = work_.write(std::string("complete.") + shell, r.out);
    // With -n each of these shells parses the script without running it.
    auto check = tool(shell, {"-n", script});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_THAT(r.out, HasSubstr("sorvane"));
  }
  for (const char* shell : {"elvish", "powershell"}) {
    auto r = run_sorvane({"completions", shell}, opts());
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("--progress"));
  }
}

TEST_F(Docs, BashCompletesSubcommandsOptionsAndValues) {
  auto script = run_sorvane({"completions", "bash"}, opts());
  ASSERT_EQ(script.status, 0);
  work_.write("sorvane.bash", script.out);
  // comp does bash's part by hand: it fills COMP_WORDS, points COMP_CWORD at the last word and
  // calls _sorvane. For `comp sorvane --progress j` there are three words, so COMP_CWORD is 2.
  std::string driver = work_.write("drive.sh",
                                   "source \"$1\"\n"
                                   "comp() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ));\n"
                                   "  COMPREPLY=(); _sorvane; echo \"${COMPREPLY[*]}\"; }\n"
                                   "comp sorvane wor\n"
                                   "comp sorvane --progress j\n"
                                   "comp sorvane completions z\n"
                                   "comp sorvane --skip scan cl\n"
                                   "comp sorvane clean --tier regenerable_e\n"
                                   "comp sorvane system --cat\n");
  auto r = tool("bash", {driver, work_ / "sorvane.bash"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One line per comp call, in order. In the fourth, "scan" is the value of --skip and not the
  // subcommand, so "cl" still completes to "clean".
  EXPECT_EQ(r.out, "worktrees\njson\nzsh\nclean\nregenerable_expensive\n--category\n");
}

TEST_F(Docs, CompletionsOutputAndErrors) {
  RunOptions early = opts();
  // Even with its output limited this early, the program must end with 0 and print no error.
  early.stdout_limit = 1;
  auto r = run_sorvane({"completions", "bash"}, early);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run_sorvane({"completions", "tcsh"}, opts()).status, 2);
}

}  // namespace
}  // namespace sorvane::testing
