// Shell completion scripts, generated from the completed command tree so
// they can never disagree with the parser.

#include "cli_tree/completions.h"

#include "base/utf8.h"

namespace sorvane::cli::cli_tree {

namespace {

using args::Arg;
using args::ArgKind;
using args::Command;

// Goes unescaped into the scripts, for bash and zsh also inside function names such as _sorvane,
// so it has to stay valid in a shell identifier.
constexpr const char* kBin = "sorvane";

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again: doubling the backslash in a\b gives a\\b and stops. `from` must not be
// empty, or the loop would not end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The first line of a help text, for one-line descriptions.
std::string first_line(std::string_view help) { return std::string(help.substr(0, help.find('\n'))); }

std::vector<std::string> option_words(const Command& c) {
  std::vector<std::string> w;
  for (const auto& a : c.args) {
    if (a.kind == ArgKind::Positional) continue;
    if (a.short_name) w.push_back(std::string("-") + a.short_name);
    w.push_back("--" + a.long_name);
  }
  return w;
}

std::vector<std::string> names_of(const Command& c) {
  std::vector<std::string> n{c.name};
  n.insert(n.end(), c.aliases.begin(), c.aliases.end());
  return n;
}

// The keys of the elvish and powershell tables: the program offers every
// subcommand, "help" the real ones, any other subcommand none.
template <class Entries>
void for_each_key(const Command& top, const std::string& bin, Entries&& entries) {
  std::vector<const Command*> subs;
  for (const auto& s : top.subcommands) subs.push_back(&s);
  entries(bin, top, subs);
  std::vector<const Command*> real;
  for (const auto& s : top.subcommands)
    if (!s.is_help) real.push_back(&s);
  // Aliases get keys of their own, because the scripts build the key from the words as typed: a
  // command caches with the alias system is reached as sorvane;caches and as sorvane;system.
  // `help` gets the list without itself.
  for (const auto& s : top.subcommands)
    for (const auto& n : names_of(s)) entries(bin + ";" + n, s, s.is_help ? real : std::vector<const Command*>{});
}

std::string join(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : std::string(sep)) + s;
  return out;
}

// The space suits both compgen -W and the zsh (a b) action; a value name containing a space would
// be split into two candidates.
std::string value_names(const Arg& a) {
  std::vector<std::string> v;
  for (const auto& pv : a.possible_values) v.push_back(pv.name);
  return join(v, " ");
}

// --- bash ---

std::string bash_cases_for_values(const Command& c) {
  // Builds the arms of the inner case on ${prev}: when the word before the cursor is an option
  // that takes a value, its arm completes that value and returns before any option is offered.
  std::string out;
  for (const auto& a : c.args) {
    if (!a.takes_value() || a.kind == ArgKind::Positional) continue;
    std::string words = "--" + a.long_name;
    if (a.short_name) words += std::string("|-") + a.short_name;
    std::string action = !a.possible_values.empty() ? "compgen -W \"" + value_names(a) + "\" -- \"${cur}\""
                         : a.type == args::ValueType::Path ? std::string("compgen -f -- \"${cur}\"")
                                                            : std::string("compgen -W \"\" -- \"${cur}\"");
    out += "                " + words + ")\n                    COMPREPLY=($(" + action +
           "))\n                    return 0\n                    ;;\n";
  }
  return out;
}

// The generated function walks the words before the cursor to find the subcommand, then enters the
// arm for it, which checks the previous word, then a leading dash, then falls back to the full
// word list. `out` grows in the order the shell reads it, also from inside `block`.
std::string bash_script(const Command& top) {
  // Long names of options whose value is the next word. The script skips that word, so a value
  // spelled like a subcommand, such as scan, is not taken for the command.
  std::string value_opts;
  for (const auto& a : top.args)
    if (a.takes_value()) value_opts += (value_opts.empty() ? "" : "|") + ("--" + a.long_name);
  for (const auto& s : top.subcommands)
    for (const auto& a : s.args)
      if (a.takes_value() && a.kind != ArgKind::Positional && value_opts.find("--" + a.long_name) == std::string::npos)
        value_opts += "|--" + a.long_name;

  std::string sub_names;
  for (const auto& s : top.subcommands) sub_names += (sub_names.empty() ? "" : "|") + join(names_of(s), "|");

  std::string out;
  out += "_" + std::string(kBin) + "() {\n";
  out += "    local i cur prev opts cmd skip_next\n";
  out += "    COMPREPLY=()\n";
  out += "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
  out += "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  out += "    cmd=\"\"\n";
  out += "    skip_next=0\n";
  // The word under the cursor is left out, so `sorvane scan` without a trailing space is still
  // completed as a command name.
  out += "    for ((i = 1; i < COMP_CWORD; i++)); do\n";
  out += "        if [[ ${skip_next} -eq 1 ]]; then skip_next=0; continue; fi\n";
  out += "        case \"${COMP_WORDS[i]}\" in\n";
  out += "            --) break ;;\n";
  // This arm has to precede -*, which would otherwise match the same words and leave their values
  // in the search.
  out += "            " + value_opts + ") skip_next=1 ;;\n";
  out += "            -*) ;;\n";
  out += "            *)\n";
  // The first match is kept: in `sorvane help scan` cmd stays help.
  out += "                if [[ -z \"${cmd}\" ]]; then\n";
  out += "                    case \"${COMP_WORDS[i]}\" in\n";
  out += "                        " + sub_names + ") cmd=\"${COMP_WORDS[i]}\" ;;\n";
  out += "                    esac\n";
  out += "                fi\n";
  out += "                ;;\n";
  out += "        esac\n";
  out += "    done\n\n";
  out += "    case \"${cmd}\" in\n";

  auto block = [&](const std::string& pattern, const Command& c, const std::vector<std::string>& positional_words,
                   bool files) {
    std::vector<std::string> words = option_words(c);
    words.insert(words.end(), positional_words.begin(), positional_words.end());
    out += "        " + pattern + ")\n";
    out += "            opts=\"" + join(words, " ") + "\"\n";
    out += "            case \"${prev}\" in\n" + bash_cases_for_values(c) + "            esac\n";
    out += "            if [[ \"${cur}\" == -* ]]; then\n";
    out += "                COMPREPLY=($(compgen -W \"${opts}\" -- \"${cur}\"))\n";
    out += "                return 0\n";
    out += "            fi\n";
    out += files ? "            COMPREPLY=($(compgen -W \"${opts}\" -- \"${cur}\") $(compgen -f -- \"${cur}\"))\n"
                 : "            COMPREPLY=($(compgen -W \"${opts}\" -- \"${cur}\"))\n";
    out += "            return 0\n";
    out += "            ;;\n";
  };

  std::vector<std::string> subs;
  for (const auto& s : top.subcommands)
    for (const auto& n : names_of(s)) subs.push_back(n);
  block("\"\"", top, subs, false);
  for (const auto& s : top.subcommands) {
    std::vector<std::string> positional_words;
    bool files = false;
    for (const auto& a : s.args) {
      if (a.kind != ArgKind::Positional) continue;
      for (const auto& pv : a.possible_values) positional_words.push_back(pv.name);
      files = files || a.type == args::ValueType::Path;
    }
    if (s.is_help)
      for (const auto& t : top.subcommands)
        if (!t.is_help) positional_words.push_back(t.name);
    block(join(names_of(s), "|"), s, positional_words, files);
  }
  out += "    esac\n}\n\n";
  // An older `complete` rejects -o nosort, hence the second branch. Inside [[ ]] && binds tighter
  // than ||, so 4.4 and 5.0 pass and 4.3 does not.
  out += "if [[ \"${BASH_VERSINFO[0]}\" -eq 4 && \"${BASH_VERSINFO[1]}\" -ge 4 || \"${BASH_VERSINFO[0]}\" -gt 4 ]]; then\n";
  out += "    complete -F _" + std::string(kBin) + " -o nosort -o bashdefault -o default " + kBin + "\n";
  out += "else\n";
  out += "    complete -F _" + std::string(kBin) + " -o bashdefault -o default " + kBin + "\n";
  out += "fi\n";
  return out;
}

// --- zsh ---

std::string zsh_help(std::string_view help) {
  std::string s = first_line(help);
  // Backslashes are doubled first, since the later steps add their own; in the opposite order the
  // \[ made from [ would become \\[. Brackets and colons delimit parts of an _arguments spec. The
  // last step closes the single quotes, adds an escaped quote and reopens them: don't becomes
  // don'\''t.
  s = replace_all(s, "\\", "\\\\");
  s = replace_all(s, "[", "\\[");
  s = replace_all(s, "]", "\\]");
  s = replace_all(s, ":", "\\:");
  return replace_all(s, "'", "'\\''");
}

std::string zsh_arg_specs(const Command& c, const std::string& indent) {
  // Each spec ends in a line continuation, so the caller must write one more line after the
  // result; zsh_script follows it with the command spec or with && ret=0.
  std::string out;
  for (const auto& a : c.args) {
    std::string action;
    if (a.takes_value()) {
      // The single space is the _arguments notation for a value that is required but has no
      // candidates.
      if (!a.possible_values.empty()) action = "(" + value_names(a) + ")";
      else if (a.type == args::ValueType::Path) action = "_files";
      else action = " ";
    }
    std::string spec;
    // One colon marks a required argument, two an optional one, and a leading * one that repeats.
    // An optional, repeatable Path argument named ROOTS becomes '*::ROOTS -- help:_files'.
    if (a.kind == ArgKind::Positional) {
      spec = std::string(a.repeatable ? "'*" : "'") + (a.required ? ":" : "::") + a.value_name + " -- " +
             zsh_help(a.help) + ":" + action + "'";
    } else {
      std::string rep = a.repeatable ? "*" : "";
      std::string value = a.takes_value() ? "=[" + zsh_help(a.help) + "]:" + a.value_name + ":" + action
                                          : "[" + zsh_help(a.help) + "]";
      // Short and long form are two specs for the same option. Unless it may repeat, both carry
      // the pair in parentheses, e.g. (-h --help), so that typing one stops the other from being
      // offered.
      if (a.short_name) {
        std::string excl = a.repeatable ? "" : "(-" + std::string(1, a.short_name) + " --" + a.long_name + ")";
        spec = "'" + rep + excl + "-" + a.short_name + (a.takes_value() ? "+" : "") + value + "' \\\n" + indent + "'" +
               rep + excl + "--" + a.long_name + value + "'";
      } else {
        spec = "'" + rep + "--" + a.long_name + value + "'";
      }
    }
    out += indent + spec + " \\\n";
  }
  return out;
}

std::string zsh_script(const Command& top) {
  std::string b(kBin);
  // compinit reads this tag from the first line of the file, so nothing may be written ahead of
  // it.
  std::string out = "#compdef " + b + "\n\n";
  out += "autoload -U is-at-least\n\n";
  out += "_" + b + "() {\n";
  out += "    typeset -A opt_args\n";
  out += "    typeset -a _arguments_options\n";
  out += "    local ret=1\n\n";
  out += "    if is-at-least 5.2; then\n        _arguments_options=(-s -S -C)\n    else\n";
  out += "        _arguments_options=(-s -C)\n    fi\n\n";
  out += "    local context curcontext=\"$curcontext\" state line\n";
  out += "    _arguments \"${_arguments_options[@]}\" : \\\n";
  out += zsh_arg_specs(top, "        ");
  out += "        \":: :_" + b + "_commands\" \\\n";
  out += "        \"*::: :->" + b + "\" \\\n";
  out += "        && ret=0\n";
  out += "    case $state in\n    (" + b + ")\n";
  // The *::: spec has shrunk words and CURRENT to the arguments after the command. This puts the
  // command back in front and moves CURRENT along: (~/code) with CURRENT 1 becomes (scan ~/code)
  // with CURRENT 2, the shape the nested _arguments expects.
  out += "        words=($line[1] \"${words[@]}\")\n";
  out += "        (( CURRENT += 1 ))\n";
  out += "        curcontext=\"${curcontext%:*:*}:" + b + "-command-$line[1]:\"\n";
  out += "        case $line[1] in\n";
  for (const auto& s : top.subcommands) {
    out += "            (" + join(names_of(s), "|") + ")\n";
    out += "                _arguments \"${_arguments_options[@]}\" : \\\n";
    if (s.is_help) {
      out += "                    \":: :_" + b + "_commands\" \\\n";
    } else {
      out += zsh_arg_specs(s, "                    ");
    }
    out += "                    && ret=0\n";
    out += "                ;;\n";
  }
  out += "        esac\n        ;;\n    esac\n}\n\n";
  out += "(( $+functions[_" + b + "_commands] )) ||\n";
  out += "_" + b + "_commands() {\n";
  out += "    local commands; commands=(\n";
  // The first unescaped colon separates the name from its description, which is why zsh_help
  // escapes colons in the text.
  for (const auto& s : top.subcommands)
    for (const auto& n : names_of(s)) out += "        '" + n + ":" + zsh_help(s.about) + "'\n";
  out += "    )\n";
  out += "    _describe -t commands '" + b + " commands' commands \"$@\"\n";
  out += "}\n\n";
  // Autoloaded from fpath, the file body runs as _sorvane itself and must pass the call on to the
  // function just defined; when sourced, it registers that function instead.
  out += "if [ \"$funcstack[1]\" = \"_" + b + "\" ]; then\n";
  out += "    _" + b + " \"$@\"\n";
  out += "else\n";
  out += "    compdef _" + b + " " + b + "\n";
  out += "fi\n";
  return out;
}

// --- fish ---

std::string fish_quote(std::string_view s) {
  std::string q = replace_all(first_line(s), "\\", "\\\\");
  return "'" + replace_all(q, "'", "\\'") + "'";
}

std::string fish_args(const Command& c, const std::string& condition) {
  std::string out;
  std::string head = std::string("complete -c ") + kBin + " -n \"" + condition + "\"";
  for (const auto& a : c.args) {
    if (a.kind == ArgKind::Positional) {
      if (!a.possible_values.empty()) {
        std::vector<std::string> v;
        for (const auto& pv : a.possible_values) v.push_back(pv.name);
        out += head + " -f -a \"" + join(v, " ") + "\"\n";
      } else if (a.type == args::ValueType::Path) {
        out += head + " -F\n";
      }
      continue;
    }
    std::string line = head;
    if (a.short_name) line += std::string(" -s ") + a.short_name;
    line += " -l " + a.long_name + " -d " + fish_quote(a.help);
    if (a.takes_value()) {
      line += " -r";
      if (!a.possible_values.empty()) {
        std::vector<std::string> v;
        // The \t is written as two characters; fish expands the list later and splits candidate
        // from description at the tab. The single quotes around the description keep its spaces
        // from splitting the list.
        for (const auto& pv : a.possible_values)
          v.push_back(pv.help.empty() ? pv.name : pv.name + "\\t" + fish_quote(pv.help));
        line += " -f -a \"" + join(v, " ") + "\"";
      } else if (a.type == args::ValueType::Path) {
        line += " -F";
      }
    }
    out += line + "\n";
  }
  return out;
}

std::string fish_script(const Command& top) {
  std::string out;
  // These stop applying once a subcommand is typed; the options after it come from that
  // subcommand's own arguments, where the completed tree has the globals as well.
  out += fish_args(top, "__fish_use_subcommand");
  for (const auto& s : top.subcommands)
    for (const auto& n : names_of(s))
      out += std::string("complete -c ") + kBin + " -n \"__fish_use_subcommand\" -f -a \"" + n + "\" -d " +
             fish_quote(s.about) + "\n";
  for (const auto& s : top.subcommands) {
    std::string cond = "__fish_seen_subcommand_from " + join(names_of(s), " ");
    if (s.is_help) {
      for (const auto& t : top.subcommands)
        if (!t.is_help)
          out += std::string("complete -c ") + kBin + " -n \"" + cond + "\" -f -a \"" + t.name + "\" -d " +
                 fish_quote(t.about) + "\n";
      continue;
    }
    out += fish_args(s, cond);
  }
  return out;
}

// --- elvish ---

std::string elvish_quote(std::string_view s) { return "'" + replace_all(first_line(s), "'", "''") + "'"; }

std::string elvish_script(const Command& top) {
  std::string b(kBin);
  std::string out;
  out += "use builtin;\nuse str;\n\n";
  out += "set edit:completion:arg-completer[" + b + "] = {|@words|\n";
  out += "    fn spaces {|n|\n        builtin:repeat $n ' ' | str:join ''\n    }\n";
  out += "    fn cand {|text desc|\n";
  out += "        edit:complex-candidate $text &display=$text' '(spaces (- 14 (wcswidth $text)))$desc\n    }\n";
  out += "    var command = '" + b + "'\n";
  // The slice drops the program name and the word still being typed, and the first option ends the
  // key, so after `sorvane scan --json ` the lookup still uses sorvane;scan.
  out += "    for word $words[1..-1] {\n";
  out += "        if (str:has-prefix $word '-') {\n            break\n        }\n";
  out += "        set command = $command';'$word\n    }\n";
  out += "    var completions = [\n";
  // Called back by for_each_key for each key. It appends to `out` by reference, so the opening of
  // the map must be written before that call and the closing bracket after it.
  auto entries = [&](const std::string& key, const Command& c, const std::vector<const Command*>& subs) {
    out += "        &'" + key + "'= {\n";
    for (const auto& a : c.args) {
      if (a.kind == ArgKind::Positional) continue;
      if (a.short_name) out += "            cand -" + std::string(1, a.short_name) + " " + elvish_quote(a.help) + "\n";
      out += "            cand --" + a.long_name + " " + elvish_quote(a.help) + "\n";
    }
    for (const auto* s : subs)
      for (const auto& n : names_of(*s)) out += "            cand " + n + " " + elvish_quote(s->about) + "\n";
    out += "        }\n";
  };
  for_each_key(top, b, entries);
  out += "    ]\n";
  out += "    $completions[$command]\n";
  out += "}\n";
  return out;
}

// --- powershell ---

std::string ps_quote(std::string_view s) { return "'" + replace_all(first_line(s), "'", "''") + "'"; }

std::string powershell_script(const Command& top) {
  std::string b(kBin);
  std::string out;
  out += "using namespace System.Management.Automation\n";
  out += "using namespace System.Management.Automation.Language\n\n";
  out += "Register-ArgumentCompleter -Native -CommandName '" + b + "' -ScriptBlock {\n";
  out += "    param($wordToComplete, $commandAst, $cursorPosition)\n\n";
  out += "    $commandElements = $commandAst.CommandElements\n";
  out += "    $command = @(\n        '" + b + "'\n";
  // Gathers the leading bare words; an option, a quoted or computed word, or the word being
  // completed ends the list. While `sc` is typed the key is just sorvane, so the subcommands are
  // offered.
  out += "        for ($i = 1; $i -lt $commandElements.Count; $i++) {\n";
  out += "            $element = $commandElements[$i]\n";
  out += "            if ($element -isnot [StringConstantExpressionAst] -or\n";
  out += "                $element.StringConstantType -ne [StringConstantType]::BareWord -or\n";
  out += "                $element.Value.StartsWith('-') -or\n";
  out += "                $element.Value -eq $wordToComplete) {\n";
  out += "                break\n            }\n";
  out += "            $element.Value\n        }) -join ';'\n\n";
  out += "    $completions = @(switch ($command) {\n";
  auto entries = [&](const std::string& key, const Command& c, const std::vector<const Command*>& subs) {
    out += "        '" + key + "' {\n";
    for (const auto& a : c.args) {
      if (a.kind == ArgKind::Positional) {
        // Unlike the elvish table, this one offers the values of positionals. Names go between
        // single quotes unescaped, so they must not contain one; help texts pass through ps_quote.
        for (const auto& pv : a.possible_values)
          out += "            [CompletionResult]::new('" + pv.name + "', '" + pv.name +
                 "', [CompletionResultType]::ParameterValue, '" + pv.name + "')\n";
        continue;
      }
      if (a.short_name) {
        std::string w = std::string("-") + a.short_name;
        out += "            [CompletionResult]::new('" + w + "', '" + w + "', [CompletionResultType]::ParameterName, " +
               ps_quote(a.help) + ")\n";
      }
      std::string w = "--" + a.long_name;
      out += "            [CompletionResult]::new('" + w + "', '" + w + "', [CompletionResultType]::ParameterName, " +
             ps_quote(a.help) + ")\n";
    }
    for (const auto* s : subs)
      for (const auto& n : names_of(*s))
        out += "            [CompletionResult]::new('" + n + "', '" + n + "', [CompletionResultType]::ParameterValue, " +
               ps_quote(s->about) + ")\n";
    out += "            break\n        }\n";
  };
  for_each_key(top, b, entries);
  out += "    })\n\n";
  out += "    $completions.Where{ $_.CompletionText -like \"$wordToComplete*\" } |\n";
  out += "        Sort-Object -Property ListItemText\n";
  out += "}\n";
  return out;
}

}  // namespace

Result<std::string, ErrorChain> script(Shell shell) {
  // The completed tree, not the bare one, so that -h, -V, `help` and the globals on each
  // subcommand are completed too. It must outlive the switch, because for_each_key holds pointers
  // into it.
  const args::Command tree = completed_tree();
  std::string s;
  switch (shell) {
    case Shell::Bash: s = bash_script(tree); break;
    case Shell::Elvish: s = elvish_script(tree); break;
    case Shell::Fish: s = fish_script(tree); break;
    case Shell::PowerShell: s = powershell_script(tree); break;
    case Shell::Zsh: s = zsh_script(tree); break;
  }
  // The generators cut texts at a newline and swap ASCII for ASCII, so valid UTF-8 stays valid; a
  // failure here means that a text in the tree was already invalid.
  if (!is_valid_utf8(s)) return fail(ErrorChain::other("invalid utf-8 sequence").context("completion script was not UTF-8"));
  return s;
}

}  // namespace sorvane::cli::cli_tree
