#pragma once
// A fake `sorvane` for the runner and scan tests: a script that records its
// arguments (one a line), environment, working folder and stdin in the
// test's folder, then prints the prepared stderr and stdout and exits with
// the prepared status. The probes `--version` and `scan --help` answer as a
// program with JSON progress would.

#include <string>

#include "cli/login_path.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::app::testing {

class FakeSorvane {
 public:
  explicit FakeSorvane(const sorvane::testing::TempDir& dir)
      : dir_(dir), record_(dir.mkdir("record")),
        path_(dir.script("bin/sorvane",
                         "d='" + record_ + "'\n"
                         "if [ \"$1\" = --version ]; then echo 'sorvane 9.8.7 (fake)'; exit 0; fi\n"
                         "if [ \"$1 $2\" = 'scan --help' ]; then echo 'Usage: --progress --skip'; exit 0; fi\n"
                         "printf '%s\\n' \"$@\" > \"$d/argv\"\n"
                         "env > \"$d/env\"\n"
                         "pwd > \"$d/cwd\"\n"
                         "cat > \"$d/stdin\"\n"
                         "echo $$ > \"$d/pid\"\n"
                         "[ -f \"$d/err\" ] && cat \"$d/err\" >&2\n"
                         "[ -f \"$d/out\" ] && cat \"$d/out\"\n"
                         "[ -f \"$d/slow\" ] && exec sleep 30\n"
                         "exit $(cat \"$d/status\" 2>/dev/null || echo 0)\n")) {}

  const std::string& path() const { return path_; }
  const std::string& record() const { return record_; }

  void answer(const std::string& out, const std::string& err = "", int status = 0) const {
    dir_.write("record/out", out);
    dir_.write("record/err", err);
    dir_.write("record/status", std::to_string(status));
  }
  void hang() const { dir_.write("record/slow", "1"); }
  std::string recorded(const char* what) const { return sorvane::testing::read_file(record_ + "/" + what); }

 private:
  const sorvane::testing::TempDir& dir_;
  std::string record_;
  std::string path_;
};

// The environment every runner test starts from: no login shell to ask, a
// temporary home, system folders on PATH. The login PATH is asked again
// within it and after it, so no test sees the one another test made.
class IsolatedDesktopEnv {
 public:
  explicit IsolatedDesktopEnv(const std::string& home)
      : home_("HOME", home), shell_("SHELL", std::nullopt), path_("PATH", "/usr/bin:/bin"),
        xdg_data_("XDG_DATA_HOME", home + "/.local/share"), xdg_state_("XDG_STATE_HOME", home + "/.local/state"),
        xdg_cache_("XDG_CACHE_HOME", home + "/.cache"), trash_("SORVANE_TRASH_DIR", home + "/trash"),
        claude_("CLAUDE_CONFIG_DIR", std::nullopt), codex_("CODEX_HOME", std::nullopt),
        bin_("SORVANE_BIN", std::nullopt) {
    cli::forget_login_shell_path();
  }
  ~IsolatedDesktopEnv() { cli::forget_login_shell_path(); }
  IsolatedDesktopEnv(const IsolatedDesktopEnv&) = delete;
  IsolatedDesktopEnv& operator=(const IsolatedDesktopEnv&) = delete;

 private:
  sorvane::testing::ScopedEnv home_, shell_, path_, xdg_data_, xdg_state_, xdg_cache_, trash_, claude_, codex_, bin_;
};

}  // namespace sorvane::app::testing
