// The program's outward contract: stream split, exit statuses, the JSON
// usage document, version lines and the help texts the desktop app probes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks what a caller can observe from outside: the exit status, which stream carries the text,
// and the wording. Most command lines sit in a table whose rows say what each stream must hold,
// with Out choosing how stdout is judged. The remaining tests pin exact bytes, or help texts too
// long for a row. Every run goes through the fixture's run(), which builds its environment from a
// temporary home.
enum class Out { Empty, JsonUsage, Text };
// Compared for emptiness alone; the wording on stderr is checked through `contains` in the rows
// whose stdout is empty.
enum class Err { Empty, Text };

// One command line and its expected result. In this table a row with Out::Text also has
// Err::Empty, so its text must come from stdout although both streams are searched.
struct Case {
  std::vector<std::string> args;
  int status;
  Out out;
  Err err;
  std::string contains;  // in the JSON message, else in stdout + stderr
};

class Entry : public ::testing::Test {
 protected:
  // Calls within one test share the same home folder, but each gets a freshly built environment.
  ProgramResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.env = isolated_env(home_.path());
    return run_sorvane(args, o);
  }
  TempDir home_;
};

TEST_F(Entry, StreamsStatusesAndUsageDocuments) {
  // The JSON rows show when a usage error becomes a document: --json may come after the bad value,
  // as in `clean --older-than -3 --json`, but after a bare "--" it no longer counts. `completions
  // --json` gets plain text, since that command rejects the option. The version rows differ in
  // form: -V ends right after the number, while --version goes on with a bracket. `--days 0` is
  // the lowest accepted value, so --version still answers there, whereas -1 is refused.
  const std::vector<Case> cases = {
      {{"--version"}, 0, Out::Text, Err::Empty, "sorvane 0.4.1 ("},
      {{"-V"}, 0, Out::Text, Err::Empty, "sorvane 0.4.1\n"},
      {{"scan", "--version"}, 0, Out::Text, Err::Empty, "sorvane-scan 0.4.1 ("},
      {{"scan", "-V"}, 0, Out::Text, Err::Empty, "sorvane-scan 0.4.1\n"},
      {{"scan", "--json", "--days", "x"}, 2, Out::JsonUsage, Err::Empty, "invalid value 'x' for '--days <N>'"},
      {{"scan", "--days", "x"}, 2, Out::Empty, Err::Text, "error: invalid value 'x'"},
      {{"scan", "--days", "-1"}, 2, Out::Empty, Err::Text,
       "error: invalid value '-1' for '--days <N>': a negative number is not allowed here (use 0 or more)"},
      {{"clean", "--older-than", "-3", "--json"}, 2, Out::JsonUsage, Err::Empty, "invalid value '-3' for '--older-than"},
      {{"scan", "--days", "0", "--version"}, 0, Out::Text, Err::Empty, "sorvane-scan"},
      {{"worktrees", "--json", "--bogus"}, 2, Out::JsonUsage, Err::Empty, "unexpected argument '--bogus' found"},
      {{"system", "--json", "--bogus"}, 2, Out::JsonUsage, Err::Empty, "'--bogus'"},
      {{"clean", "--older-than", "6m", "--json"}, 2, Out::JsonUsage, Err::Empty, "`6m` is not an age"},
      {{"completions", "--json"}, 2, Out::Empty, Err::Text, "'--json'"},
      {{"--progress", "json", "scan", "--json", "--bogus"}, 2, Out::Empty, Err::Text, "'--bogus'"},
      {{"scan", "--bogus", "--", "--json"}, 2, Out::Empty, Err::Text, "'--bogus'"},
      {{"scan", "--json", "--help"}, 0, Out::Text, Err::Empty, "Usage: sorvane scan"},
      {{"help", "scan"}, 0, Out::Text, Err::Empty, "Nothing is ever changed."},
      {{"completions"}, 2, Out::Empty, Err::Text, "SHELL"},
      {{"completions", "tcsh"}, 2, Out::Empty, Err::Text, "possible values: bash, elvish, fish, powershell, zsh"},
      {{"caches", "--category", "Worktrees"}, 2, Out::Empty, Err::Text, "`Worktrees` is not a cache category"},
      {{"caches", "--category", "ai_models,containers"}, 2, Out::Empty, Err::Text, "unknown category"},
      {{"bogus"}, 2, Out::Empty, Err::Text, "unrecognized subcommand 'bogus'"},
      {{"--no-color", "__generate-man", "x"}, 2, Out::Empty, Err::Text, "unrecognized subcommand"},
      {{"__generate-man"}, 2, Out::Empty, Err::Text, "usage: sorvane __generate-man <DIR>\n"},
      {{"__generate-man", "a", "b"}, 2, Out::Empty, Err::Text, "usage: sorvane __generate-man <DIR>\n"},
  };
  for (const auto& c : cases) {
    // The arguments go into the trace, so a failure names its row.
    std::string label = ::testing::PrintToString(c.args);
    SCOPED_TRACE(label);
    auto r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    // Works both ways: unexpected text fails a row, and so does silence where text is due.
    EXPECT_EQ(r.err.empty(), c.err == Err::Empty) << r.err;
    switch (c.out) {
      case Out::Empty: EXPECT_EQ(r.out, ""); break;
      case Out::Text: EXPECT_THAT(r.out + r.err, HasSubstr(c.contains)); break;
      case Out::JsonUsage: {
        // Text that is not JSON, including empty output, makes parse throw, which fails the test
        // at that row.
        auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["error"]["code"], "usage");
        EXPECT_THAT(doc["error"]["message"].get<std::string>(), HasSubstr(c.contains));
        EXPECT_EQ(doc["schema_version"], 1);
        EXPECT_EQ(doc["tool_version"], "0.4.1");
        break;
      }
    }
    // With stdout already required to be empty, this ties the message to stderr.
    if (c.out == Out::Empty) {
      EXPECT_THAT(r.err, HasSubstr(c.contains));
    }
  }
}

TEST_F(Entry, UsageDocumentBytesAndTipAsHint) {
  auto r = run({"scan", "--json", "--days", "x"});
  // The whole document is compared, so key order, the two-space indent and the final newline are
  // part of the contract. Keys are in alphabetical order at both levels.
  EXPECT_EQ(r.out,
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"usage\",\n"
            "    \"hint\": \"run `sorvane help <command>` to see the options\",\n"
            "    \"message\": \"invalid value 'x' for '--days <N>': invalid digit found in string\"\n"
            "  },\n"
            "  \"schema_version\": 1,\n"
            "  \"tool_version\": \"0.4.1\"\n"
            "}\n");
  // For a near miss such as --dyas, the suggestion takes the place of the general hint seen above.
  auto tipped = nlohmann::json::parse(run({"scan", "--json", "--dyas", "3"}).out);
  EXPECT_EQ(tipped["error"]["hint"], "a similar argument exists: '--days'");
}

TEST_F(Entry, VersionLineIsOneLineWithTheVersionSecond) {
  auto r = run({"--version"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  // The pattern must match the entire output: nine lowercase hex digits, a space and a target name
  // inside the brackets. Splitting the line at spaces gives the version as the second word.
  EXPECT_THAT(r.out, ::testing::MatchesRegex("sorvane 0\\.4\\.1 \\([0-9a-f]{9} [a-z0-9_]+-unknown-linux-gnu\\)\n"));
}

TEST_F(Entry, BareProgramPrintsTryBlockThenShortHelp) {
  // Global options without a subcommand are treated like no arguments at all.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--no-color", "--skip", "/a"}}) {
    auto r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, StartsWith("Try:  sorvane scan ~/code        what's reclaimable under ~/code (read-only)\n"
                                  "      sorvane clean -i ~/code    pick what to clean, then confirm\n"
                                  "      sorvane caches             package caches, AI models, Docker, Xcode\n"
                                  "\n"
                                  "Find the disk your dev tools and coding agents left behind.\n"));
    EXPECT_THAT(r.out, HasSubstr("Usage: sorvane [OPTIONS] [COMMAND]"));
    // Holds for the run without --no-color too: captured output carries no escape codes in either
    // case.
    EXPECT_EQ(r.out.find("\x1b["), std::string::npos);
  }
}

TEST_F(Entry, ScanHelpNamesTheProbedOptionsInBothForms) {
  for (const char* flag : {"--help", "-h"}) {
    auto r = run({"scan", flag});
    SCOPED_TRACE(flag);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("--progress"));
    EXPECT_THAT(r.out, HasSubstr("--skip"));
    EXPECT_THAT(r.out, HasSubstr("--no-color"));
    EXPECT_THAT(r.out, HasSubstr("--no-system"));
    // The closing line must survive in the short form as well as the long one.
    EXPECT_THAT(r.out, ::testing::EndsWith("\nNothing is ever changed.\n"));
  }
  auto wt = run({"worktrees", "--help"});
  EXPECT_THAT(wt.out, HasSubstr("--profile"));
  // --no-system is offered by scan but not by worktrees, so its presence tells the two help texts
  // apart.
  EXPECT_EQ(wt.out.find("--no-system"), std::string::npos);
}

TEST_F(Entry, TopLongHelpShowsTheLongAboutShortHelpOnlyTheAbout) {
  auto long_help = run({"--help"}).out;
  auto short_help = run({"-h"}).out;
  EXPECT_THAT(long_help, HasSubstr("--yes, re-checks every item before acting, and uses the Trash by default."));
  // The sentence found in the long help must be absent here, or -h would have become as long as
  // --help.
  EXPECT_EQ(short_help.find("re-checks every item"), std::string::npos);
  EXPECT_THAT(short_help, HasSubstr("set SORVANE_NO_HINTS=1 to hide it."));
  // The shell expression has to appear literally, quotes and braces included, for the line to be
  // copied into a shell.
  EXPECT_THAT(run({"completions", "--help"}).out,
              HasSubstr("  zsh    sorvane completions zsh > \"${fpath[1]}/_sorvane\"\n"));
}

}  // namespace
}  // namespace sorvane::testing
