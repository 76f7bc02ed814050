/*
 * Holds hand-wrapped help texts as compile-time strings, with columns lined up by spaces and no
 * logic of its own. Each constant is one literal made of adjacent pieces that the compiler joins
 * with nothing in between, so each line but the last has to carry its own \n. Where such a text is
 * a command's long_about or after_help, render_man sends it through roff_lines, which escapes it
 * and turns an empty line into vertical space. Option names, defaults and tiers are repeated here
 * as prose, so a change to one of them has to be carried over by hand.
 */
#pragma once
// The long texts of the command tree: shown by --help, at the end of both
// help forms and in the man pages. Plain text, printed as written.

namespace sorvane::cli::cli_tree {

// As a long_about this lands in the DESCRIPTION section, outside the no-fill block, so a man page
// reflows the lines within a paragraph and only the empty line keeps its effect. The dry-run and
// Trash defaults are stated again in kCleanAfterHelp; change both together.
inline constexpr const char* kTopLongAbout =
    "Find the disk your dev tools and coding agents left behind.\n"
    "\n"
    "sorvane finds dormant git worktrees, the git-ignored dependencies and build\n"
    "output of idle projects, package caches, AI models, Docker and Xcode data, and\n"
    "labels every item by how safe it is to delete. Scanning is strictly\n"
    "read-only: it never deletes, moves or writes anything. `sorvane clean`\n"
    "is the only command that changes anything: it is a dry run unless you pass\n"
    "--yes, re-checks every item before acting, and uses the Trash by default.";

// As an after_help this is set between .nf and .fi in a man page, so the line breaks and the
// columns of the examples survive there. Keep new examples aligned with spaces.
inline constexpr const char* kTopAfterHelp =
    "Examples:\n"
    "  sorvane scan                            Idle project artifacts + worktrees in ~\n"
    "  sorvane scan ~/code ~/.worktrees        Scan specific folders (faster)\n"
    "  sorvane worktrees                       Only dormant git worktrees\n"
    "  sorvane caches                          Package caches, AI models, Docker, Xcode\n"
    "  sorvane clean                           What a cleanup would do (dry run)\n"
    "  sorvane clean -i                        Pick what to clean, then confirm\n"
    "  sorvane clean --yes                     Clean REMOVABLE, cheap-to-rebuild items\n"
    "  sorvane scan --days 90                  Call anything idle 90+ days dormant\n"
    "  sorvane scan --json | jq .summary       Machine-readable output\n"
    "\n"
    "After `scan` and `clean` on a terminal, one dim line mentions the desktop app;\n"
    "set SORVANE_NO_HINTS=1 to hide it. It never appears in JSON or piped output.";

// The limit is inclusive: with --days 90 a project idle for 90 days is described as REMOVABLE, one
// idle for 89 as ACTIVE. The desktop application looks for "--progress" and "--skip" in the help
// of `scan`; neither appears in this text, so they have to come from the option list.
inline constexpr const char* kScanAfterHelp =
    "Sections:\n"
    "  Project build & dependency output  git-ignored node_modules, target, .venv,\n"
    "                                     dist, .next, Pods... in every repository\n"
    "  Git worktrees                      same as `sorvane worktrees`\n"
    "  AI models, Xcode, Package caches,  machine-wide data, same as `sorvane caches`;\n"
    "  Containers, Android, Editor caches not limited by ROOTS (skip with --no-system)\n"
    "\n"
    "Artifact folders are REMOVABLE when their project (last commit, checkout or\n"
    "staging, whichever is newest) has been idle --days or more, ACTIVE otherwise.\n"
    "Only folders `git check-ignore` confirms are counted; tracked files never are.\n"
    "Tiers: dependencies (node_modules, .venv, venv, Pods) are regenerable_expensive\n"
    "(re-download); build output is regenerable. Machine-wide items ignore --days:\n"
    "caches and models are REMOVABLE by tier (review items are REVIEW) however\n"
    "recently they were used; LAST USED / IDLE tells you how recently.\n"
    "\n"
    "Examples:\n"
    "  sorvane scan ~/code                    Scan one folder (plus machine-wide data)\n"
    "  sorvane scan ~/code --no-system        Only projects and worktrees under ~/code\n"
    "  sorvane scan --days 180 --top 50       Long-idle projects, more rows\n"
    "  sorvane scan --all                     Also list active items\n"
    "  sorvane scan --json > scan.json        Versioned JSON (schema/sorvane.schema.json)\n"
    "  sorvane scan --profile                 Show phase and detector timings on stderr\n"
    "\n"
    "Nothing is ever changed.";

// The squash-merge rule hangs on an exact match of HEAD: a worktree that gained one more commit
// after its PR was merged has another HEAD and stays REVIEW. Timings are described as going to
// stderr, which is what lets --profile be combined with a redirected --json.
inline constexpr const char* kWorktreesAfterHelp =
    "Statuses:\n"
    "  REMOVABLE  dormant, clean, and merged into the default branch, fully pushed,\n"
    "             or its exact HEAD was squash-merged in a GitHub PR (needs `gh`)\n"
    "  REVIEW     dormant but dirty, locked, or holding commits found nowhere else\n"
    "  ORPHAN     its parent repository was moved or deleted\n"
    "  ACTIVE     used within --days (listed with --all)\n"
    "\n"
    "Examples:\n"
    "  sorvane worktrees ~/code               Scan one folder\n"
    "  sorvane worktrees --days 7 --all       Shorter window, list active ones too\n"
    "  sorvane worktrees --json > scan.json   Versioned JSON (schema/sorvane.schema.json)\n"
    "  sorvane worktrees --profile            Show walk / git / size timings on stderr\n"
    "\n"
    "Squash merges: git can't tell that a branch was squash-merged on GitHub, so\n"
    "when `gh` is installed and signed in, worktrees that are REVIEW only because\n"
    "of unpushed commits are looked up (`gh pr list --state merged --head <branch>`).\n"
    "If a merged PR's last commit is exactly the worktree's HEAD, it is REMOVABLE.\n"
    "Skip with --no-gh or --offline.\n"
    "\n"
    "Nothing is ever changed. Suggested `git worktree remove` commands are printed\n"
    "for you to review and run yourself.";

// The tier words here differ from the values of --tier: what this text calls cache, cheap to
// rebuild, is `regenerable` in the text of `clean`. The jq example and details.redownload_bytes
// spell out JSON field names, so renaming a field means editing this text too.
inline constexpr const char* kCachesAfterHelp =
    "Tiers:\n"
    "  cache    cheap to rebuild (package caches, DerivedData, editor caches)\n"
    "  costly   rebuildable but slow to get back (AI models, Docker images,\n"
    "           simulator runtimes, emulators); JSON adds details.redownload_bytes\n"
    "  review   may hold something you can't rebuild (archives, Docker volumes)\n"
    "\n"
    "Examples:\n"
    "  sorvane caches                          Everything, grouped by category\n"
    "  sorvane caches --category ai_models     Just local AI models\n"
    "  sorvane caches --json | jq '.findings[] | {name: .details.name, size_bytes}'\n"
    "\n"
    "Tools are only asked where their data lives (with timeouts); Docker is only\n"
    "queried if it's already running. Nothing is ever changed.";

// The two arrows are the only non-ASCII characters in these texts; roff writes them as \[u2191]
// and \[u2193] in a man page. The age in the last example carries a unit, 90d, while --days takes
// the bare number. The pattern 'npm*' is quoted so that the shell does not expand it against file
// names.
inline constexpr const char* kCleanAfterHelp =
    "What gets cleaned (only REMOVABLE items, never REVIEW, ACTIVE or ORPHAN):\n"
    "  worktrees  git -C <main> worktree remove <path> (never --force), then\n"
    "             git worktree prune; the branch is kept\n"
    "  artifacts  git-ignored node_modules, target, dist... of idle projects,\n"
    "             moved to the Trash\n"
    "  caches     the tool's own cleanup command (npm cache clean --force,\n"
    "             docker builder prune, brew cleanup -s...), else the Trash\n"
    "\n"
    "Defaults: all three groups, tier `regenerable` only (cheap to rebuild).\n"
    "Pass --tier regenerable_expensive to include dependencies, AI models and\n"
    "images. Tier `review` is never cleaned.\n"
    "\n"
    "Safety: dry run unless --yes (or `y` at the prompt on a terminal). Every\n"
    "item is re-checked right before acting and skipped if anything changed.\n"
    "Files go to the Trash unless --permanent (which needs --yes). Every action\n"
    "is appended to an action log (~/Library/Logs/sorvane/actions.log on macOS,\n"
    "$XDG_STATE_HOME/sorvane/actions.log elsewhere).\n"
    "\n"
    "Interactive (-i): pick items in a checklist grouped by category. Cheap items\n"
    "start ticked, costly ones (dependencies, models, images) unticked unless you\n"
    "pass --tier regenerable_expensive; REVIEW\n"
    "items are listed greyed out with the reason they are kept. Keys: \u2191/\u2193 move,\n"
    "space toggle, a all/none, enter continue, q cancel. You then see the final\n"
    "plan and confirm with y before anything happens.\n"
    "\n"
    "Examples:\n"
    "  sorvane clean                              Show what would be cleaned\n"
    "  sorvane clean -i ~/code                    Choose items, then confirm\n"
    "  sorvane clean ~/code --worktrees --yes     Remove removable worktrees\n"
    "  sorvane clean --strip-artifacts --tier regenerable_expensive ~/.worktrees\n"
    "                                              Free node_modules etc. inside\n"
    "                                              dormant worktrees, keep them\n"
    "  sorvane clean --caches --only 'npm*'       Just the npm cache\n"
    "  sorvane clean --older-than 90d --json      Machine-readable plan";

// The PowerShell line appends with >> because $PROFILE may hold other settings that > would wipe;
// the other three own their file. The zsh file name has to equal the function _sorvane that
// zsh_script defines, since zsh autoloads a function by its file name.
inline constexpr const char* kCompletionsAfterHelp =
    "Install (pick your shell):\n"
    "  bash   sorvane completions bash > ~/.local/share/bash-completion/completions/sorvane\n"
    "  zsh    sorvane completions zsh > \"${fpath[1]}/_sorvane\"\n"
    "  fish   sorvane completions fish > ~/.config/fish/completions/sorvane.fish\n"
    "  pwsh   sorvane completions powershell >> $PROFILE\n"
    "\n"
    "Homebrew installs bash, zsh and fish completions for you.";

}  // namespace sorvane::cli::cli_tree
