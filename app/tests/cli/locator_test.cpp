/*
 * Tests how the app finds the `sorvane` program. The first table gives resolve_cli small scripts
 * that answer its probes well, badly or not at all. Two tests then cover the PATH:
 * build_login_path joins and tidies folder lists, while login_shell_path asks the shell and keeps
 * the answer until forget_login_shell_path. The last one covers lookups that overlap: each begins
 * by taking a ticket, and only the newest ticket may store a result and send the event.
 */
#include "cli/locator.h"

#include <gtest/gtest.h>

#include "cli/login_path.h"
#include "fake_shell.h"
#include "fake_sorvane.h"

namespace sorvane::app::cli {
namespace {

using namespace std::chrono_literals;
using sorvane::testing::TempDir;

// Writes a script in which `version_body` answers --version and any other call gets `help_body`. A
// body that starts with `exec sleep` never reaches `exit 0`, because sleep takes the place of the
// shell.
std::string program(const TempDir& d, const std::string& rel, const std::string& version_body,
                    const std::string& help_body = "echo 'Usage: --progress'") {
  return d.script(rel, "if [ \"$1\" = --version ]; then " + version_body + "; exit 0; fi\n" + help_body + "\n");
}

TEST(ResolveCli, CandidatesInOrder) {
  TempDir d;
  // The blank first line and the run of spaces must not matter: the second word, 1.2.3, is the
  // version.
  const std::string good = program(d, "good/sorvane", "printf '\\n  sorvane   1.2.3 (build 7)\\n'");
  const std::string one_word = program(d, "one/sorvane", "echo sorvane");
  const std::string never_ends = program(d, "hang/sorvane", "exec sleep 30");
  // Here sleep inherits the open output, so a reader waiting for its end gets none within the
  // limit and the candidate is dropped, although a version was printed. The next script closes its
  // output first and is accepted while it still runs.
  const std::string prints_then_sleeps = program(d, "sleepy/sorvane", "echo sorvane 1.0; sleep 30");
  const std::string closes_then_sleeps = program(d, "closer/sorvane", "echo sorvane 2.0; exec sleep 30 >&-");
  const std::string no_help = program(d, "nohelp/sorvane", "echo sorvane 3.0", "exec sleep 30");
  const std::string both = program(d, "both/sorvane", "echo sorvane 4.0", "echo '--progress --skip'");
  d.mkdir("folder");
  d.write("plain/sorvane", "not a program");  // a regular file that cannot run

  // One row holds the path from the settings, SORVANE_BIN, the login PATH and the location that
  // must come out. The three sources are tried in that order, and the last field of the location
  // names the one that won. Its two flags tell whether the help text mentions --progress and
  // --skip.
  struct Case {
    const char* name;
    std::optional<std::string> cli_path;
    std::optional<std::string> bin;
    std::string login_path;
    std::optional<state::CliLocation> expected;
  };
  const std::vector<Case> cases = {
      {"setting first", good, both, "", state::CliLocation{good, "1.2.3", true, false, "settings"}},
      {"setting is a folder: env next", d / "folder", both, "", state::CliLocation{both, "4.0", true, true, "env"}},
      {"setting missing, env empty: PATH", d / "nope", "", d / "good", state::CliLocation{good, "1.2.3", true, false, "path"}},
      {"one word is no version", one_word, std::nullopt, d / "good", state::CliLocation{good, "1.2.3", true, false, "path"}},
      {"a file that cannot run", d / "plain/sorvane", std::nullopt, d / "both", state::CliLocation{both, "4.0", true, true, "path"}},
      {"never ends on --version", never_ends, std::nullopt, d / "good", state::CliLocation{good, "1.2.3", true, false, "path"}},
      {"prints then sleeps with its output open", prints_then_sleeps, std::nullopt, "", std::nullopt},
      {"closes its output then sleeps", closes_then_sleeps, std::nullopt, "", state::CliLocation{closes_then_sleeps, "2.0", true, false, "settings"}},
      {"help hangs: accepted without flags", no_help, std::nullopt, "", state::CliLocation{no_help, "3.0", false, false, "settings"}},
      {"relative setting is taken from the working folder", "good/sorvane", std::nullopt, "", state::CliLocation{good, "1.2.3", true, false, "settings"}},
      {"relative PATH entries give nothing", std::nullopt, std::nullopt, "good:" + (d / "nope"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupEnv env;
    env.sorvane_bin = c.bin;
    env.login_path = c.login_path;
    env.working_folder = d.path();
    // Far below the 30 s the scripts sleep, so a hanging probe is cut off, yet long enough for a
    // healthy script to start and answer. Each hanging row costs about this much time.
    env.probe_limit = 700ms;
    EXPECT_EQ(resolve_cli(c.cli_path, env), c.expected);
  }
}

TEST(LoginPath, Table) {
  const std::string fixed_tail = "/opt/homebrew/bin:/usr/local/bin:/home/linuxbrew/.linuxbrew/bin:/h/.local/bin:/h/.cargo/bin";
  // /usr/bin and /bin are missing from the end because PATH already gave them; a folder keeps its
  // first place.
  EXPECT_EQ(build_login_path(std::nullopt, "/usr/bin:/bin", "/h"), "/usr/bin:/bin:" + fixed_tail + ":/usr/sbin:/sbin");
  // The shell's answer is trimmed, its empty entry dropped, and /a/ recognised as /a. /b/ keeps
  // the spelling seen first, so the /b from PATH is left out and only /c is added.
  EXPECT_EQ(build_login_path(" /a::/b/:/a/\n", "/b:/c", "/h"),
            "/a:/b/:/c:" + fixed_tail + ":/usr/bin:/bin:/usr/sbin:/sbin");
  // A home folder with ":" in its name loses its two entries, not the whole PATH.
  EXPECT_EQ(build_login_path(std::nullopt, "/usr/bin", "/h:x"),
            "/usr/bin:/opt/homebrew/bin:/usr/local/bin:/home/linuxbrew/.linuxbrew/bin:/bin:/usr/sbin:/sbin");
  EXPECT_EQ(build_login_path(std::nullopt, std::nullopt, std::nullopt),
            "/opt/homebrew/bin:/usr/local/bin:/home/linuxbrew/.linuxbrew/bin:.local/bin:.cargo/bin:/usr/bin:/bin:"
            "/usr/sbin:/sbin");
}

TEST(LoginPath, AsksTheLoginShell) {
  TempDir d;
  testing::IsolatedDesktopEnv env(d.mkdir("home"));
  // Asked once already in this process, as when other tests ran before.
  EXPECT_EQ(login_shell_path().rfind("/usr/bin:/bin:", 0), 0u) << login_shell_path();

  const std::string shell = d.script("shell", "printf '%s' '/from/shell:/usr/bin'");
  sorvane::testing::ScopedEnv use_shell("SHELL", shell);
  // The answer is remembered, so without this call the new SHELL would not be asked. `env`
  // outlives `use_shell` and forgets again in its destructor, which keeps this PATH from later
  // tests.
  forget_login_shell_path();
  EXPECT_EQ(login_shell_path().rfind("/from/shell:/usr/bin:/bin:", 0), 0u) << login_shell_path();
}

TEST(CliLookup, OnlyTheLatestLookupStoresAndAnnounces) {
  TempDir d;
  testing::IsolatedDesktopEnv isolated(d.mkdir("home"));
  testing::FakeSorvane fake(d);
  sorvane::testing::ScopedEnv bin("SORVANE_BIN", fake.path());
  FakeShell shell;
  state::AppState st(d.path(), d / "home", state::default_settings(), false);

  const auto replaced = begin_cli_lookup(st);
  const auto latest = begin_cli_lookup(st);
  // Called directly on the test's own thread, so there is nothing to wait for. The older ticket
  // finds the program too, but its result must be thrown away without a trace.
  cli_lookup_thread(shell, st, std::nullopt, replaced);
  EXPECT_FALSE(st.cli);
  EXPECT_TRUE(shell.events().empty());

  cli_lookup_thread(shell, st, std::nullopt, latest);
  const state::CliLocation found{fake.path(), "9.8.7", true, true, "env"};
  EXPECT_EQ(st.cli, found);
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].event, "sorv://cli");
  EXPECT_EQ(shell.events()[0].payload_json,
            R"({"path":")" + fake.path() + R"(","version":"9.8.7","progress":true,"skip":true,"source":"env"})");

  // locate_cli answers and stores without an event.
  EXPECT_EQ(locate_cli(st), state::serialize_cli_location(found));
  EXPECT_EQ(st.cli, found);
  EXPECT_EQ(shell.events().size(), 1u);
}

}  // namespace
}  // namespace sorvane::app::cli
