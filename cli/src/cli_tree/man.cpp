// Man pages in roff, rendered from the completed command tree.

// g++ 12 reports impossible overlapping copies inside std::string's inlined
// append here (GCC bug 105329); the code only concatenates strings. clang
// has no such warning and would reject the unknown name.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/paths.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "cli_tree/completions.h"
#include "sorvane/version.h"
#include "term/output.h"

namespace sorvane::cli::cli_tree {

namespace {

// Text safe for roff: backslashes and hyphens escaped, non-ASCII as named
// code points (groff reads its input as Latin-1), and a leading control
// character neutralised.
std::string roff(std::string_view text) {
  // Repairing the text first means that each lead byte below has its full sequence behind it, so
  // reading valid[i + k] stays inside the string.
  std::string valid = lossy_utf8(text);
  std::string out;
  for (std::size_t i = 0; i < valid.size();) {
    unsigned char c = static_cast<unsigned char>(valid[i]);
    if (c < 0x80) {
      if (c == '\\') out += "\\e";
      else if (c == '-') out += "\\-";
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the length and the top bits, and each further byte adds six. An up
    // arrow, E2 86 91, goes from 2 to 0x86 to 0x2191 and comes out as \[u2191].
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::uint32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\[u%04X]", cp);
    out += buf;
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// One roff line per text line, each safe from being read as a request.
std::string roff_lines(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  // The <= lets the piece after a final newline through as an empty line, so "a\n" gives a line
  // and a .sp, and an empty text gives one .sp.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // The zero-width \& keeps a line that begins with a dot or an apostrophe, such as .next, from
    // being read as a request.
    if (line.empty()) out += ".sp\n";
    else out += "\\&" + roff(line) + "\n";
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// The font codes stay outside roff(), which would otherwise escape their backslashes.
std::string bold(std::string_view s) { return "\\fB" + roff(s) + "\\fR"; }
std::string italic(std::string_view s) { return "\\fI" + roff(s) + "\\fR"; }

std::string option_head(const args::Arg& a) {
  if (a.kind == args::ArgKind::Positional) return italic(a.display());
  std::string s;
  if (a.short_name) s += bold(std::string("-") + a.short_name) + ", ";
  s += bold("--" + a.long_name);
  if (a.takes_value()) {
    s += ' ';
    s += italic(std::string("<").append(a.value_name).append(">"));
  }
  return s;
}

std::string synopsis_item(const args::Arg& a) {
  if (a.kind == args::ArgKind::Positional) return italic(a.display());
  std::string s = a.short_name ? bold(std::string("-") + a.short_name) + "|" + bold("--" + a.long_name)
                               : bold("--" + a.long_name);
  if (a.takes_value()) {
    s += ' ';
    s += italic(a.value_name);
  }
  s.insert(0, "[");
  s += ']';
  if (a.repeatable) s += "...";
  return s;
}

// Takes the cause from errno, so a caller whose failing call is not the latest one has to put the
// value back first.
Result<Unit, ErrorChain> io_failure(std::string context) {
  return fail(std::move(ErrorChain(IoError{OsError::last()})).context(std::move(context)));
}

// Creates the path one prefix at a time: /a/b makes /a, then /a/b. Empty parts from doubled or
// trailing slashes are skipped, and an existing entry is accepted.
Result<Unit, ErrorChain> make_dirs(const std::string& dir) {
  std::string path;
  std::size_t start = 0;
  if (!dir.empty() && dir[0] == '/') path = "/";
  while (start <= dir.size()) {
    std::size_t slash = dir.find('/', start);
    std::string part = dir.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      if (!path.empty() && path.back() != '/') path += '/';
      path += part;
      if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return io_failure("creating " + lossy_utf8(dir));
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // mkdir also reports EEXIST for a plain file, so the end result is checked here. An empty `dir`
  // creates nothing above and fails at this stat.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return io_failure("creating " + lossy_utf8(dir));
  if (!S_ISDIR(st.st_mode)) {
    // stat succeeded and left no error behind, so one is set for io_failure to read.
    errno = EEXIST;
    return io_failure("creating " + lossy_utf8(dir));
  }
  return Unit{};
}

}  // namespace

std::string render_man(const args::Command& cmd, const std::string& page_name) {
  std::string out;
  out += ".ie \\n(.g .ds Aq \\(aq\n.el .ds Aq '\n";
  out += ".TH " + roff(page_name) + " 1 \"\" \"" + roff(std::string("sorvane ") + kToolVersion) + "\" \"\"\n";
  // Option names must not break at a hyphen.
  out += ".nh\n";
  // Tools such as whatis and apropos index a page by this "name \- description" form.
  out += ".SH NAME\n" + roff(page_name) + " \\- " + roff(cmd.about) + "\n";

  out += ".SH SYNOPSIS\n" + bold(page_name);
  for (const auto& a : cmd.args) out.append(" ").append(synopsis_item(a));
  if (!cmd.subcommands.empty()) out.append(" ").append(italic("COMMAND"));
  out += "\n";

  out += ".SH DESCRIPTION\n" + roff_lines(cmd.long_about.empty() ? cmd.about : cmd.long_about);

  out += ".SH OPTIONS\n";
  for (const auto& a : cmd.args) {
    // .TP takes the next line as the tag, so the option and its default must share one line, with
    // the help starting on a new one.
    out += ".TP\n" + option_head(a);
    if (a.default_value) out.append(" [default: ").append(roff(*a.default_value)).append("]");
    out += "\n" + roff_lines(a.help);
    if (!a.possible_values.empty()) {
      out += ".br\n" + italic("Possible values:") + "\n.RS 14\n";
      for (const auto& v : a.possible_values) {
        out += ".IP \\(bu 2\n" + roff(v.name);
        if (!v.help.empty()) out += ": " + roff(v.help);
        out += "\n";
      }
      out += ".RE\n";
    }
  }

  if (!cmd.subcommands.empty()) {
    out += ".SH SUBCOMMANDS\n";
    for (const auto& s : cmd.subcommands) {
      if (s.is_help) continue;  // it has no page of its own
      out += ".TP\n" + bold(page_name + "-" + s.name + "(1)") + "\n" + roff_lines(s.about);
    }
  }

  // .nf keeps the line breaks of the example tables, and .fi has to restore filling for the
  // sections after it.
  if (!cmd.after_help.empty()) out += ".SH EXTRA\n.nf\n" + roff_lines(cmd.after_help) + ".fi\n";
  if (!cmd.long_version.empty()) out += ".SH VERSION\nv" + roff(cmd.long_version) + "\n";
  return out;
}

Result<Unit, ErrorChain> write_page(const args::Command& cmd, const std::string& page_name, const std::string& dir) {
  std::string target = join_path(dir, page_name + ".1");
  // Rendered before the open, which truncates an existing page. A write that fails later leaves a
  // partial file behind.
  std::string page = render_man(cmd, page_name);
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return io_failure("writing " + lossy_utf8(target));
  int err = write_all(fd, page);
  // The descriptor is closed even after a failed write, but the close error counts only if the
  // write succeeded, so the first cause is reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    errno = err;
    return io_failure("writing " + lossy_utf8(target));
  }
  return Unit{};
}

// The directory must exist before the first page. Subcommand pages are named like sorvane-scan.1,
// the same names render_man lists under SUBCOMMANDS; aliases get no page.
Result<Unit, ErrorChain> write_man_pages(const std::string& dir) {
  if (auto made = make_dirs(dir); !made) return made;
  const args::Command tree = completed_tree();
  if (auto r = write_page(tree, tree.name, dir); !r) return r;
  for (const auto& s : tree.subcommands) {
    if (s.is_help) continue;
    if (auto r = write_page(s, tree.name + "-" + s.name, dir); !r) return r;
  }
  return Unit{};
}

}  // namespace sorvane::cli::cli_tree
