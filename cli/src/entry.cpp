/*
 * Takes the raw arguments to an exit status. run_main sets up signal handling, handles man page
 * mode, then parses; after that it reports a usage error, prints the short help when no command
 * was given, or dispatches the command and writes its finished text in one piece. An error goes to
 * standard output as a document when JSON was asked for, and otherwise to standard error as text.
 */
#include "entry.h"

#include <csignal>
#include <cerrno>

#include "base/ascii.h"
#include "base/paths.h"
#include "base/printable.h"
#include "base/process/signals.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "cli_tree/command_tree.h"
#include "cli_tree/completions.h"
#include "commands/table.h"
#include "term/output.h"
#include "term/ui.h"

namespace sorvane::cli {

namespace {

constexpr const char* kManMode = "__generate-man";

// argv still begins with the mode word, so a valid call has exactly two entries and the folder is
// argv[1].
int man_page_mode(const std::vector<std::string>& argv) {
  if (argv.size() != 2) {
    term::to_stderr(std::string("usage: sorvane ") + kManMode + " <DIR>\n");
    return 2;
  }
  auto r = cli_tree::write_man_pages(argv[1]);
  if (!r) {
    term::to_stderr("error: " + r.error().text() + "\n");
    return 1;
  }
  return 0;
}

std::string try_block(bool color) {
  term::Painter p(color);
  struct Row {
    const char* example;
    const char* description;
  };
  static constexpr Row kRows[] = {
      {"sorvane scan ~/code", "what's reclaimable under ~/code (read-only)"},
      {"sorvane clean -i ~/code", "pick what to clean, then confirm"},
      {"sorvane caches", "package caches, AI models, Docker, Xcode"},
  };
  std::string out;
  bool first = true;
  for (const auto& row : kRows) {
    // Later rows get four spaces, the width of "Try:", so the columns line up. Padding is applied
    // before painting, which keeps colour codes out of the width.
    out += first ? p.paint("Try:", term::style::bold()) : std::string("    ");
    out += "  " + p.paint(term::pad_right(row.example, 25), term::style::cyan());
    out += "  " + p.paint(row.description, term::style::dimmed()) + "\n";
    first = false;
  }
  return out + "\n";
}

}  // namespace

// Parsing has failed, so the decision rests on the raw arguments. `scan --json --bad` gets the
// document; `scan -- --json` does not, because collection stops at "--". Display results are ruled
// out first and stay plain text.
bool json_usage_applies(const std::vector<std::string>& argv, const args::ParseError& e) {
  if (e.is_display()) return false;
  std::vector<std::string_view> taken;
  for (const auto& a : argv) {
    if (a == "--") break;
    taken.push_back(a);
  }
  std::optional<std::string_view> word;
  for (auto a : taken) {
    if (!lossy_utf8(a).starts_with("-")) {
      word = a;
      break;
    }
  }
  if (!word || !is_valid_utf8(*word)) return false;
  static constexpr std::string_view kJsonCommands[] = {"scan", "clean", "caches", "system", "worktrees"};
  bool known = false;
  for (auto c : kJsonCommands) known = known || *word == c;
  if (!known) return false;
  for (auto a : taken)
    if (a == "--json") return true;
  return false;
}

// Lines are read up to the usage block. From "error: bad value", "tip: try x" and "Usage: ..."
// come the message "bad value" and the hint "try x". Several message lines are joined with spaces,
// and a later tip replaces an earlier one.
CliError usage_error_from(const std::string& rendered) {
  std::vector<std::string> kept;
  std::optional<std::string> hint;
  std::size_t start = 0;
  while (start < rendered.size()) {
    std::size_t nl = rendered.find('\n', start);
    std::string_view raw = std::string_view(rendered).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // The last line may lack a newline; moving start to the end of the text then finishes the
    // loop.
    start = nl == std::string::npos ? rendered.size() : nl + 1;
    std::string_view line = trim_ascii(raw);
    if (line.starts_with("Usage:") || line.starts_with("For more information")) break;
    if (line.starts_with("tip:")) {
      hint = std::string(trim_ascii(line.substr(4)));
      continue;
    }
    if (line.empty()) continue;
    while (line.starts_with("error: ")) line.remove_prefix(7);
    kept.emplace_back(line);
  }
  std::string message;
  for (const auto& k : kept) message += (message.empty() ? "" : " ") + k;
  if (message.empty()) message = "invalid arguments";
  return CliError{"usage", message, hint.value_or("run `sorvane help <command>` to see the options")};
}

int run_main(int argc, char** argv) {
  // With SIGPIPE ignored, writing to a closed pipe returns EPIPE, which the output step below can
  // handle, instead of ending the process.
  process::ignore_sigpipe();
  process::end_children_on_interrupt();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  // The test runs ahead of the parser and looks at the first argument only, so the mode word has
  // no effect in a later position.
  if (!args.empty() && args[0] == kManMode) return man_page_mode(args);

  std::string bin = argc > 0 ? std::string(file_name(argv[0])) : std::string("sorvane");
  if (bin.empty()) bin = "sorvane";
  // The name it was started under is repeated in usage errors and help.
  bin = printable(bin);
  const args::Command tree = cli_tree::completed_tree();
  auto parsed = args::parse(tree, args, bin);
  if (!parsed) {
    const args::ParseError& e = parsed.error();
    if (json_usage_applies(args, e)) {
      (void)write_all(1, errors::json(usage_error_from(e.text)));
      return 2;
    }
    // Display text goes to standard output and real errors to standard error; in both cases the
    // parser's result supplies the exit status.
    if (e.is_display()) {
      std::lock_guard<std::mutex> lock(term::stdout_lock());
      (void)write_all(1, e.text);
    } else {
      term::to_stderr(e.text);
    }
    return e.status();
  }

  const cli_tree::Cli cli = cli_tree::Cli::from(*parsed);

  // Starting the program without a command is not an error: the examples and the short help go to
  // standard output with status 0.
  if (!cli.command) {
    std::string out = try_block(term::color_enabled(cli.global.no_color, term::is_terminal(1)));
    out += args::render_help(tree, args::HelpForm::Short, bin);
    std::lock_guard<std::mutex> lock(term::stdout_lock());
    (void)write_all(1, out);
    return 0;
  }

  auto result = commands::run_command(cli);
  if (result) {
    // Failed items do not make the result an error: the text is still written in full and the
    // status becomes 1.
    int status = result->failed_items ? 1 : 0;
    int err = 0;
    {
      std::lock_guard<std::mutex> lock(term::stdout_lock());
      err = write_all(1, result->text);
    }
    // A reader that closes the pipe early, as `head` does, causes EPIPE and leaves the status
    // alone; any other write error is reported and forces status 1.
    if (err != 0 && err != EPIPE) {
      term::to_stderr("error: could not write the output: " + OsError{err}.text() +
                        "\n  hint: check free disk space and the file or pipe you are writing to\n");
      status = 1;
    }
    return status;
  }

  CliError e = errors::describe(result.error());
  if (cli.json()) {
    (void)write_all(1, errors::json(e));
  } else {
    term::to_stderr(errors::text(e, term::color_enabled(cli.global.no_color, term::is_terminal(2))));
  }
  return 1;
}

}  // namespace sorvane::cli
