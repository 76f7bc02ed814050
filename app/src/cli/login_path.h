#pragma once
// The search path a terminal of the user would have: the login shell's
// PATH, then ours, then the usual install folders. The locator searches it
// and every run of the program gets it as its PATH.

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::app::cli {

// Computed on the first call (`$SHELL -l -c 'printf %s "$PATH"'`, 4 s) and
// kept until forgotten; callers that arrive meanwhile wait.
std::string login_shell_path();
// Drops the kept value, so the next call asks the login shell again: a test
// that sets its own SHELL, HOME or PATH must not see another test's answer.
void forget_login_shell_path();

// The joined value from its parts: the shell's answer (trimmed), our PATH,
// then the fixed folders (two of them below `home`). Empty entries and
// repeats (compared as paths) go, the first spelling stays; an entry that
// holds ":" (only a home folder can bring one) is dropped alone.
std::string build_login_path(std::optional<std::string_view> shell_answer, std::optional<std::string_view> own_path,
                             const std::optional<std::string>& home);

}  // namespace sorvane::app::cli
