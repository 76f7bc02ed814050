#pragma once
// The program's own declarative argument parser. One command table drives
// parsing, both help forms, the `help` subcommand, usage errors with their
// tips, version lines, the man pages and the completion scripts.
// Arguments are raw bytes; only the values that must be text are checked
// for UTF-8.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace sorvane::cli::args {

enum class ArgKind { Flag, Option, Positional };
// Path values are bytes as given; every other type must be valid UTF-8.
enum class ValueType { Text, Path, U64, Usize };

struct PossibleValue {
  std::string name;
  std::string help;
  std::vector<std::string> hidden_aliases;  // accepted, never shown
};

// Returns the message of a rejected value, nothing when it is fine.
using ValueCheck = std::function<std::optional<std::string>(std::string_view value)>;

struct Arg {
  std::string id;
  ArgKind kind = ArgKind::Flag;
  std::string long_name;  // without "--"
  char short_name = 0;
  std::string value_name;
  ValueType type = ValueType::Text;
  bool repeatable = false;  // options: each use appends; positionals: many
  bool required = false;
  std::optional<std::string> default_value;
  std::vector<PossibleValue> possible_values;
  ValueCheck check;
  std::string help;
  bool global = false;  // accepted before or after every subcommand

  Arg& short_(char c) { short_name = c; return *this; }
  Arg& of(ValueType t) { type = t; return *this; }
  Arg& many() { repeatable = true; return *this; }
  Arg& needed() { required = true; return *this; }
  Arg& defaults_to(std::string v) { default_value = std::move(v); return *this; }
  Arg& values(std::vector<PossibleValue> v) { possible_values = std::move(v); return *this; }
  Arg& checked(ValueCheck c) { check = std::move(c); return *this; }
  Arg& everywhere() { global = true; return *this; }

  bool takes_value() const { return kind != ArgKind::Flag; }
  // "--days <N>", "-i, --interactive", "<SHELL>", "[ROOTS]..."
  std::string display() const;
};

Arg flag(std::string id, std::string long_name, std::string help);
Arg option(std::string id, std::string long_name, std::string value_name, std::string help);
Arg positional(std::string id, std::string value_name, std::string help);

struct Command {
  std::string name;
  std::vector<std::string> aliases;  // visible
  std::string about;
  std::string long_about;  // empty: the about serves both forms
  std::string after_help;
  std::string version;
  std::string long_version;
  std::vector<Arg> args;
  std::vector<Command> subcommands;
  bool is_help = false;  // the parser's own `help` subcommand

  const Command* find_subcommand(std::string_view word) const;  // name or alias
  bool has_positionals() const;
};

// Adds the `help` subcommand, the -h/--help and -V/--version flags, and gives
// every subcommand the global options and the version. Idempotent.
Command complete(Command top);

enum class HelpForm { Short, Long };

// `path` is the command's words as the usage line shows them ("sorvane scan").
std::string render_help(const Command& cmd, HelpForm form, std::string_view path);
std::string usage_line(const Command& cmd, std::string_view path);

struct Matches {
  std::string subcommand;  // canonical name; empty when none was given
  std::map<std::string, std::vector<std::string>> values;  // given or defaulted
  std::set<std::string> flags;

  bool flag(const std::string& id) const { return flags.count(id) > 0; }
  bool has(const std::string& id) const { return values.count(id) > 0; }
  // The single (or last) value; "" when absent.
  const std::string& one(const std::string& id) const;
  std::vector<std::string> all(const std::string& id) const;
};

enum class ErrorKind {
  DisplayHelp,
  DisplayVersion,
  UnknownArgument,
  InvalidSubcommand,
  InvalidValue,
  ValueValidation,
  MissingValue,
  MissingRequired,
  DuplicateArgument,
  UnexpectedValue,
  InvalidUtf8,
};

struct ParseError {
  ErrorKind kind;
  std::string text;  // help or version text, or the rendered error

  bool is_display() const { return kind == ErrorKind::DisplayHelp || kind == ErrorKind::DisplayVersion; }
  // Help and version go to stdout with status 0; errors to stderr with 2.
  int status() const { return is_display() ? 0 : 2; }
};

// Parses the arguments after the program name with a completed tree.
// `bin` is the program name that usage lines show.
Result<Matches, ParseError> parse(const Command& top, const std::vector<std::string>& argv, std::string_view bin);

// Jaro similarity, as the suggestions for mistyped words use it.
double jaro(std::string_view a, std::string_view b);

}  // namespace sorvane::cli::args
