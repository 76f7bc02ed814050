/*
 * Turns a command's argument words into matched flags and values, or into ready-made text for an
 * error, a help page or a version line. A command tree first goes through complete(), which copies
 * the global options and the built-in -h and -V into every subcommand and appends a help command.
 * parse() then runs a one-shot Parser, whose position in the words, current command and usage path
 * are shared by its steps. The first problem ends the parse, and help and version requests leave
 * by the same failure path, told apart by their ErrorKind. usage_line() and render_help() read the
 * same tree, so errors and help pages spell arguments alike.
 */
#include "args/args.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/parse_int.h"
#include "base/printable.h"
#include "base/utf8.h"
#include "term/ui.h"

namespace sorvane::cli::args {

namespace {

constexpr double kSimilar = 0.7;  // below this a suggestion would confuse more than help

Arg builtin_help() {
  Arg a = flag("help", "help", "Print help");
  a.short_name = 'h';
  return a;
}

Arg builtin_version() {
  Arg a = flag("version", "version", "Print version");
  a.short_name = 'V';
  return a;
}

// Ids, not names, mark the built-ins, so a command's own argument must not use the id "help" or
// "version".
bool is_builtin(const Arg& a) { return a.id == "help" || a.id == "version"; }

// The user's own words, repeated in an error: a control character in them
// must show, not drive the terminal.
std::string in_quotes(std::string_view raw) { return "'" + printable(raw) + "'"; }

// Four spaces stand in for a missing "-x, ", so long names line up: "-h, --help" above "
// --color <WHEN>".
std::string help_column(const Arg& a) {
  if (a.kind == ArgKind::Positional) return a.display();
  std::string s = a.short_name ? std::string("-") + a.short_name + ", " : std::string("    ");
  s += "--" + a.long_name;
  if (a.takes_value()) s += " <" + a.value_name + ">";
  return s;
}

// Each form of the help points at the other one. The version flag keeps its own text in both.
std::string builtin_help_text(const Arg& a, HelpForm form) {
  if (a.id == "help")
    return form == HelpForm::Short ? "Print help (see more with '--help')" : "Print help (see a summary with '-h')";
  return a.help;
}

std::string possible_names(const Arg& a) {
  std::string s;
  for (const auto& v : a.possible_values) {
    if (!s.empty()) s += ", ";
    s += v.name;
  }
  return s;
}

// Options of a command in help order: its own, then the globals, then -h, -V.
std::vector<const Arg*> listed(const Command& cmd, ArgKind want_positional) {
  std::vector<const Arg*> out;
  for (const auto& a : cmd.args) {
    bool pos = a.kind == ArgKind::Positional;
    // Both sides are booleans: asking for Positional picks positionals, and asking for any other
    // kind picks flags and options together.
    if ((want_positional == ArgKind::Positional) == pos) out.push_back(&a);
  }
  // The partition must be stable, because the order in which arguments were declared is the order
  // the reader sees.
  std::stable_partition(out.begin(), out.end(), [](const Arg* a) { return !is_builtin(*a); });
  return out;
}

// Indents each line that has text and ends every line with a newline. Empty lines get no indent,
// so no trailing blanks appear: "a\n\nb" with two spaces gives "  a\n\n  b\n". Empty text still
// adds one newline.
void append_indented(std::string& out, std::string_view text, std::string_view indent) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty()) out += indent;
    out += line;
    out += '\n';
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

// Builds the whole message at once, usage line included, so cmd and path must be those the user
// had reached when the problem appeared.
ParseError error(ErrorKind kind, const std::string& message, const std::vector<std::string>& tips,
                 const Command& cmd, std::string_view path) {
  std::string t = "error: " + message + "\n";
  for (const auto& tip : tips) t += "\n  tip: " + tip + "\n";
  t += "\nUsage: " + usage_line(cmd, path) + "\n";
  t += "\nFor more information, try '--help'.\n";
  return ParseError{kind, std::move(t)};
}

// A candidate must score strictly above the threshold. On a tie the earlier one stays, so
// declaration order decides.
std::optional<std::string> most_similar(std::string_view word, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  double best_score = kSimilar;
  for (const auto& c : candidates) {
    double s = jaro(word, c);
    if (s > best_score) {
      best_score = s;
      best = c;
    }
  }
  return best;
}

// Only the full name matches; a shortened "--ver" does not find "--version". The pointer leads
// into cmd.args and is good only while that vector is unchanged.
const Arg* find_long(const Command& cmd, std::string_view name) {
  for (const auto& a : cmd.args)
    if (a.kind != ArgKind::Positional && a.long_name == name) return &a;
  return nullptr;
}

const Arg* find_short(const Command& cmd, char c) {
  for (const auto& a : cmd.args)
    if (a.kind != ArgKind::Positional && a.short_name == c) return &a;
  return nullptr;
}

// "-" followed by a digit: never an option name of ours.
bool looks_negative(std::string_view v) { return v.size() > 1 && v[0] == '-' && v[1] >= '0' && v[1] <= '9'; }

// Returns an empty string when the number is fine. The order of the tests picks the message: "-5"
// is called negative, while "-x" and "+5" fail on their first character as invalid digits.
std::string number_problem(std::string_view v, ValueType t) {
  if (v.empty()) return "cannot parse integer from empty string";
  if (looks_negative(v)) return "a negative number is not allowed here (use 0 or more)";
  for (char c : v)
    if (c < '0' || c > '9') return "invalid digit found in string";
  // Only digits are left here, so a refusal can be put down to size, as with 18446744073709551616,
  // one more than 64 bits hold. The Usize test matters where size_t is narrower.
  auto n = parse_u64(v);
  if (!n || (t == ValueType::Usize && *n > std::numeric_limits<std::size_t>::max()))
    return "number too large to fit in target type";
  return {};
}

// Holds the state of one parse. It keeps references to the command tree and the words, so both
// must outlive it, and run() moves the matches out, so each Parser serves one run.
class Parser {
 public:
  Parser(const Command& top, const std::vector<std::string>& argv, std::string_view bin)
      : top_(top), argv_(argv), cur_(&top), path_(bin) {}

  Result<Matches, ParseError> run() {
    bool dashdash = false;
    while (i_ < argv_.size()) {
      // The index moves on before the word is handled, so in the steps below argv_[i_ - 1] is the
      // word in hand and argv_[i_] the next one.
      const std::string& a = argv_[i_++];
      // Once the help command was seen, every later word names a command, even one that starts
      // with a dash. This test therefore comes before the one for "--".
      if (help_words_) {
        help_words_->push_back(a);
        continue;
      }
      // Only the first "--" is dropped. A second one is an ordinary word, as is everything after
      // the first.
      if (!dashdash && a == "--") {
        dashdash = true;
        continue;
      }
      std::optional<ParseError> e;
      // A lone "-" fails both dash tests and falls through as a plain word, so it can be given as
      // a positional.
      if (!dashdash && a.size() > 2 && a.compare(0, 2, "--") == 0) {
        e = long_arg(a);
      } else if (!dashdash && a.size() > 1 && a[0] == '-') {
        e = short_args(a);
      } else if (cur_ == &top_ && m_.subcommand.empty()) {
        e = subcommand(a);
      } else {
        e = positional(a);
      }
      if (e) return fail(std::move(*e));
    }
    if (help_words_) return help_request();
    // Only the command finally reached is checked. Globals still get their defaults under a
    // subcommand, because complete() copied them into its arguments.
    for (const auto& a : cur_->args) {
      if (a.required && !m_.has(a.id))
        return fail(error(ErrorKind::MissingRequired,
                          "the following required arguments were not provided:\n  " + a.display(), {}, *cur_, path_));
      if (a.default_value && !m_.has(a.id)) m_.values[a.id].push_back(*a.default_value);
    }
    return std::move(m_);
  }

 private:
  std::optional<ParseError> long_arg(const std::string& a) {
    std::string_view body = std::string_view(a).substr(2);
    std::optional<std::string> inline_value;
    // Splits at the first "=" only, so "--filter=a=b" gives the name "filter" and the value "a=b".
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      inline_value = std::string(body.substr(eq + 1));
      body = body.substr(0, eq);
    }
    const Arg* arg = find_long(*cur_, body);
    if (!arg) return unknown(a, std::string(body));
    return take(*arg, std::move(inline_value));
  }

  // Walks a cluster such as "-vq" letter by letter. The first letter that takes a value ends the
  // walk and claims the rest of the word: "-vj4" sets v, then gives j the value "4".
  std::optional<ParseError> short_args(const std::string& a) {
    for (std::size_t j = 1; j < a.size(); ++j) {
      const Arg* arg = find_short(*cur_, a[j]);
      if (!arg) return unknown(std::string("-") + a[j], {});
      if (arg->takes_value()) {
        std::optional<std::string> rest;
        // "-j4" and "-j=4" both give "4". "-j=" gives an empty value that counts as given, so the
        // next word is not taken.
        if (j + 1 < a.size()) rest = a.substr(a[j + 1] == '=' ? j + 2 : j + 1);
        return take(*arg, std::move(rest));
      }
      if (auto e = take(*arg, std::nullopt)) return e;
    }
    return std::nullopt;
  }

  // The long name is empty for a short option, since one letter is too little to compare. The tip
  // about "--" appears only when no similar name was found and the command has positionals to
  // receive the word.
  std::optional<ParseError> unknown(const std::string& shown, const std::string& long_name) {
    std::vector<std::string> tips;
    if (!long_name.empty()) {
      std::vector<std::string> names;
      for (const auto& a : cur_->args)
        if (a.kind != ArgKind::Positional) names.push_back(a.long_name);
      if (auto s = most_similar(long_name, names)) tips.push_back("a similar argument exists: '--" + *s + "'");
    }
    if (tips.empty() && cur_->has_positionals())
      tips.push_back("to pass " + in_quotes(shown) + " as a value, use '-- " + printable(shown) + "'");
    return error(ErrorKind::UnknownArgument, "unexpected argument " + in_quotes(shown) + " found", tips, *cur_, path_);
  }

  // Records one option, fetching its value from the same word or the next. Help and version return
  // first, so they win over whatever follows them but not over an error in an earlier word.
  std::optional<ParseError> take(const Arg& arg, std::optional<std::string> inline_value) {
    if (arg.id == "help" && is_builtin(arg)) {
      // No value has been consumed yet, so the previous word is still the one that held this
      // option: "-h" asks for the short page, "--help" for the long one.
      bool long_form = inline_value.has_value() || argv_[i_ - 1].rfind("--", 0) == 0;
      return ParseError{ErrorKind::DisplayHelp,
                        render_help(*cur_, long_form ? HelpForm::Long : HelpForm::Short, path_)};
    }
    if (arg.id == "version" && is_builtin(arg)) {
      bool long_form = argv_[i_ - 1].rfind("--", 0) == 0;
      std::string name = cur_ == &top_ ? cur_->name : top_.name + "-" + cur_->name;
      return ParseError{ErrorKind::DisplayVersion,
                        name + " " + (long_form ? cur_->long_version : cur_->version) + "\n"};
    }
    // Counted by id, so the long and short spellings of one option share a count.
    if (++seen_[arg.id] > 1 && !arg.repeatable)
      return error(ErrorKind::DuplicateArgument, "the argument '" + arg.display() + "' cannot be used multiple times",
                   {}, *cur_, path_);
    if (!arg.takes_value()) {
      if (inline_value)
        return error(ErrorKind::UnexpectedValue,
                     "unexpected value " + in_quotes(*inline_value) + " for '" + arg.display() + "' found; no more were expected",
                     {}, *cur_, path_);
      m_.flags.insert(arg.id);
      return std::nullopt;
    }
    std::string value;
    // A value joined to its option is taken as it stands, even with a leading dash: "--name=-x"
    // gives "-x". A separate word must not look like an option, so "--" is refused here while "-"
    // and "-5" are accepted.
    if (inline_value) {
      value = std::move(*inline_value);
    } else if (i_ < argv_.size() && (!(argv_[i_].size() > 1 && argv_[i_][0] == '-') || looks_negative(argv_[i_]))) {
      // No option of ours is "-" and a digit: a negative number after an
      // option is its value, so a refusal names it and says why instead of
      // claiming that none was given.
      value = argv_[i_++];
    } else {
      std::string msg = "a value is required for '" + arg.display() + "' but none was supplied";
      if (!arg.possible_values.empty()) msg += "\n  [possible values: " + possible_names(arg) + "]";
      return error(ErrorKind::MissingValue, msg, {}, *cur_, path_);
    }
    return store(arg, std::move(value));
  }

  // Checks a value, then appends it under the argument's id. Options and positionals both end
  // here, so the same rules hold for both.
  std::optional<ParseError> store(const Arg& arg, std::string value) {
    // Paths are exempt, because a file name on Linux may be any bytes and must reach the caller
    // unchanged.
    if (arg.type != ValueType::Path && !is_valid_utf8(value))
      return error(ErrorKind::InvalidUtf8, "invalid UTF-8 was detected", {}, *cur_, path_);
    if (!arg.possible_values.empty()) {
      for (const auto& pv : arg.possible_values) {
        bool alias = std::find(pv.hidden_aliases.begin(), pv.hidden_aliases.end(), value) != pv.hidden_aliases.end();
        if (pv.name == value || alias) {
          // An alias is stored under the main name, so callers compare against one spelling only.
          // Returning here also means that a listed value skips the number test and the custom
          // check.
          m_.values[arg.id].push_back(pv.name);
          return std::nullopt;
        }
      }
      std::vector<std::string> names;
      for (const auto& pv : arg.possible_values) names.push_back(pv.name);
      std::vector<std::string> tips;
      if (auto s = most_similar(value, names)) tips.push_back("a similar value exists: '" + *s + "'");
      return error(ErrorKind::InvalidValue,
                   "invalid value " + in_quotes(value) + " for '" + arg.display() + "'\n  [possible values: " +
                       possible_names(arg) + "]",
                   tips, *cur_, path_);
    }
    if (arg.type == ValueType::U64 || arg.type == ValueType::Usize) {
      if (auto problem = number_problem(value, arg.type); !problem.empty())
        return error(ErrorKind::InvalidValue,
                     "invalid value " + in_quotes(value) + " for '" + arg.display() + "': " + problem, {}, *cur_, path_);
    }
    if (arg.check) {
      if (auto problem = arg.check(value))
        return error(ErrorKind::ValueValidation,
                     "invalid value " + in_quotes(value) + " for '" + arg.display() + "': " + printable(*problem), {},
                     *cur_, path_);
    }
    m_.values[arg.id].push_back(std::move(value));
    return std::nullopt;
  }

  std::optional<ParseError> subcommand(const std::string& word) {
    const Command* sub = top_.find_subcommand(word);
    if (!sub) {
      std::vector<std::string> names;
      for (const auto& s : top_.subcommands) {
        names.push_back(s.name);
        // Aliases are candidates too, so a slip in an alias still gets a suggestion.
        for (const auto& al : s.aliases) names.push_back(al);
      }
      std::vector<std::string> tips;
      if (auto s = most_similar(lossy_utf8(word), names)) tips.push_back("a similar subcommand exists: '" + *s + "'");
      return error(ErrorKind::InvalidSubcommand, "unrecognized subcommand " + in_quotes(word), tips, top_, path_);
    }
    m_.subcommand = sub->name;
    if (sub->is_help) {
      // The current command stays the top one. An empty list, as opposed to none, is what switches
      // run() to collecting words.
      help_words_.emplace();
      return std::nullopt;
    }
    // From here on options are looked up in the subcommand, so a top-level option that is not
    // global must come before it. The path gets the main name even if an alias was typed.
    cur_ = sub;
    path_ += " " + sub->name;
    // Globals given before the subcommand count towards its duplicates too.
    return std::nullopt;
  }

  std::optional<ParseError> positional(const std::string& value) {
    std::size_t index = 0;
    for (const auto& a : cur_->args) {
      if (a.kind != ArgKind::Positional) continue;
      // Skips the positionals already filled: with one filled, index 0 is passed over and index 1
      // takes the value. A repeatable one never advances the counter, so it takes all remaining
      // words.
      if (index++ < next_positional_) continue;
      if (!a.repeatable) ++next_positional_;
      return store(a, value);
    }
    return error(ErrorKind::UnknownArgument, "unexpected argument " + in_quotes(value) + " found", {}, *cur_, path_);
  }

  // Follows the collected words down from the top command. Only one level exists, so a second word
  // is refused, and the usage shown is that of the command reached so far. With no words the top
  // command's own page is shown.
  Result<Matches, ParseError> help_request() {
    const Command* target = &top_;
    std::string path = path_;
    for (const auto& w : *help_words_) {
      const Command* sub = target == &top_ ? top_.find_subcommand(w) : nullptr;
      if (!sub || sub->is_help)
        return fail(error(ErrorKind::InvalidSubcommand, "unrecognized subcommand " + in_quotes(w), {}, *target, path));
      target = sub;
      path += " " + sub->name;
    }
    return fail(ParseError{ErrorKind::DisplayHelp, render_help(*target, HelpForm::Long, path)});
  }

  const Command& top_;
  const std::vector<std::string>& argv_;
  std::size_t i_ = 0;
  const Command* cur_;
  std::string path_;
  Matches m_;
  // Uses per argument id, kept across the step into a subcommand: a global given once before it
  // and once after it is a duplicate.
  std::map<std::string, int> seen_;
  std::size_t next_positional_ = 0;
  std::optional<std::vector<std::string>> help_words_;
};

}  // namespace

// The spelling used in errors and usage lines: "--jobs <N>" for an option, "<DIR>" for a required
// positional, "[DIR]..." for an optional one that repeats.
std::string Arg::display() const {
  switch (kind) {
    case ArgKind::Flag: return "--" + long_name;
    case ArgKind::Option: return "--" + long_name + " <" + value_name + ">";
    case ArgKind::Positional:
      if (required) return "<" + value_name + ">" + (repeatable ? "..." : "");
      return "[" + value_name + "]" + (repeatable ? "..." : "");
  }
  return long_name;
}

Arg flag(std::string id, std::string long_name, std::string help) {
  Arg a;
  a.id = std::move(id);
  a.kind = ArgKind::Flag;
  a.long_name = std::move(long_name);
  a.help = std::move(help);
  return a;
}

Arg option(std::string id, std::string long_name, std::string value_name, std::string help) {
  Arg a = flag(std::move(id), std::move(long_name), std::move(help));
  a.kind = ArgKind::Option;
  a.value_name = std::move(value_name);
  return a;
}

Arg positional(std::string id, std::string value_name, std::string help) {
  Arg a;
  a.id = std::move(id);
  a.kind = ArgKind::Positional;
  a.value_name = std::move(value_name);
  a.help = std::move(help);
  return a;
}

const Command* Command::find_subcommand(std::string_view word) const {
  for (const auto& s : subcommands) {
    if (s.name == word) return &s;
    for (const auto& al : s.aliases)
      if (al == word) return &s;
  }
  return nullptr;
}

bool Command::has_positionals() const {
  return std::any_of(args.begin(), args.end(), [](const Arg& a) { return a.kind == ArgKind::Positional; });
}

// Must run before parse() for the built-ins to exist. A tree that already has a help command is
// returned unchanged, so a second call does not add everything twice.
Command complete(Command top) {
  for (const auto& s : top.subcommands)
    if (s.is_help) return top;
  // Collected before the built-ins are added, as each subcommand gets its own copies of those
  // below.
  std::vector<Arg> globals;
  for (const auto& a : top.args)
    if (a.global) globals.push_back(a);
  for (auto& s : top.subcommands) {
    for (const auto& g : globals) s.args.push_back(g);
    s.args.push_back(builtin_help());
    s.args.push_back(builtin_version());
    s.version = top.version;
    s.long_version = top.long_version;
  }
  top.args.push_back(builtin_help());
  top.args.push_back(builtin_version());
  // Added after the loop, so the help command itself receives neither the globals nor -h and -V.
  Command help;
  help.name = "help";
  help.about = "Print this message or the help of the given subcommand(s)";
  help.is_help = true;
  help.args.push_back(positional("subcommand", "COMMAND", "Print help for the subcommand(s)").many());
  top.subcommands.push_back(std::move(help));
  return top;
}

std::string usage_line(const Command& cmd, std::string_view path) {
  std::string u(path);
  if (cmd.is_help) return u + " [COMMAND]...";
  // The built-ins do not count: a command with only -h and -V shows no "[OPTIONS]".
  bool any_option = std::any_of(cmd.args.begin(), cmd.args.end(), [](const Arg& a) {
    return a.kind != ArgKind::Positional && !is_builtin(a);
  });
  if (any_option) u += " [OPTIONS]";
  for (const auto& a : cmd.args)
    if (a.kind == ArgKind::Positional) u += " " + a.display();
  if (!cmd.subcommands.empty()) u += " [COMMAND]";
  return u;
}

std::string render_help(const Command& cmd, HelpForm form, std::string_view path) {
  const bool long_form = form == HelpForm::Long;
  std::string out;
  out += (long_form && !cmd.long_about.empty()) ? cmd.long_about : cmd.about;
  out += "\n\nUsage: " + usage_line(cmd, path) + "\n";

  if (!cmd.subcommands.empty()) {
    std::size_t w = 0;
    // Widths are counted in code points, not bytes, so a name with accented letters does not shift
    // the column.
    for (const auto& s : cmd.subcommands) w = std::max(w, code_points(s.name));
    out += "\nCommands:\n";
    for (const auto& s : cmd.subcommands) {
      out += "  " + term::pad_right(s.name, w) + "  " + s.about;
      if (!s.aliases.empty()) {
        out += " [aliases: ";
        for (std::size_t i = 0; i < s.aliases.size(); ++i) out += (i ? ", " : "") + s.aliases[i];
        out += "]";
      }
      out += "\n";
    }
  }

  auto positionals = listed(cmd, ArgKind::Positional);
  auto options = listed(cmd, ArgKind::Option);
  // One width for both sections, so descriptions line up from Arguments through Options. Only the
  // short form uses it.
  std::size_t w = 0;
  for (const auto* a : positionals) w = std::max(w, code_points(help_column(*a)));
  for (const auto* a : options) w = std::max(w, code_points(help_column(*a)));

  // The short form puts everything on one line. The long form sets the help below the name and, if
  // at least one possible value has its own help, lists the values one per line.
  auto entry = [&](const Arg& a) {
    std::string help = is_builtin(a) ? builtin_help_text(a, form) : a.help;
    bool described = std::any_of(a.possible_values.begin(), a.possible_values.end(),
                                 [](const PossibleValue& v) { return !v.help.empty(); });
    if (!long_form) {
      std::string line = "  " + term::pad_right(help_column(a), w) + "  " + help;
      if (a.default_value) line += " [default: " + *a.default_value + "]";
      if (!a.possible_values.empty()) line += " [possible values: " + possible_names(a) + "]";
      out += line + "\n";
      return;
    }
    out += "  " + help_column(a) + "\n";
    append_indented(out, help, "          ");
    if (!a.possible_values.empty() && !described)
      out += "\n          [possible values: " + possible_names(a) + "]\n";
    if (described) {
      std::size_t vw = 0;
      // The extra one is for the colon that follows each name.
      for (const auto& v : a.possible_values) vw = std::max(vw, code_points(v.name) + 1);
      out += "\n          Possible values:\n";
      for (const auto& v : a.possible_values)
        out += "          - " + term::pad_right(v.name + ":", vw) + " " + v.help + "\n";
    }
    if (a.default_value) out += "\n          [default: " + *a.default_value + "]\n";
  };

  auto section = [&](const char* title, const std::vector<const Arg*>& list) {
    if (list.empty()) return;
    out += "\n";
    out += title;
    out += ":\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (long_form && i > 0) out += "\n";
      entry(*list[i]);
    }
  };
  section("Arguments", positionals);
  section("Options", options);

  if (!cmd.after_help.empty()) out += "\n" + cmd.after_help + "\n";
  return out;
}

// The last value given wins. The empty string is static so that the returned reference stays
// valid; an absent argument therefore looks the same as one given an empty value.
const std::string& Matches::one(const std::string& id) const {
  static const std::string empty;
  auto it = values.find(id);
  return it == values.end() || it->second.empty() ? empty : it->second.back();
}

std::vector<std::string> Matches::all(const std::string& id) const {
  auto it = values.find(id);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

Result<Matches, ParseError> parse(const Command& top, const std::vector<std::string>& argv, std::string_view bin) {
  return Parser(top, argv, bin).run();
}

// Jaro similarity over bytes, from 0 for nothing in common to 1 for equal. For "biuld" and "build"
// all 5 letters match and 2 are out of order, so the score is (1 + 1 + (5 - 1) / 5) / 3, about
// 0.93.
double jaro(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  // Equal letters count only if their positions differ by at most this much: 5 / 2 - 1 = 1 for
  // five letters. The test keeps the unsigned value from wrapping when both words have one letter.
  std::size_t range = std::max(a.size(), b.size()) / 2;
  range = range > 0 ? range - 1 : 0;
  std::vector<bool> am(a.size()), bm(b.size());
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::size_t lo = i > range ? i - range : 0;
    std::size_t hi = std::min(b.size(), i + range + 1);
    for (std::size_t j = lo; j < hi; ++j) {
      // Each letter of b can be matched once, so "aa" against "ab" finds a single match.
      if (bm[j] || a[i] != b[j]) continue;
      am[i] = bm[j] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0.0;
  // Walks the matched letters of both words in step. Both have the same number of marks, so the
  // search for the next one in b cannot run past its end.
  std::size_t k = 0, transpositions = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!am[i]) continue;
    while (!bm[k]) ++k;
    if (a[i] != b[k]) ++transpositions;
    ++k;
  }
  double m = static_cast<double>(matches);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
          (m - static_cast<double>(transpositions) / 2.0) / m) /
         3.0;
}

}  // namespace sorvane::cli::args
