/*
 * Reduces a chain of causes to the one record that is shown, and formats that record as JSON or
 * styled text. describe walks the chain from the outside in and takes the code and hint from the
 * first link that is not a plain context; json and text work on the finished record alone.
 */
#include "errors.h"

#include <cerrno>

#include "base/printable.h"
#include "base/utf8.h"
#include "sorvane/model.h"
#include "sorvane/version.h"
#include "term/ui.h"

namespace sorvane::cli {

namespace {

std::string io_hint(const OsError& os) {
  if (os.code == ENOENT) return "check that the path exists";
  if (os.code == EACCES || os.code == EPERM)
    return "check the folder's permissions (on macOS, Full Disk Access for your terminal may be needed)";
  return "check the path and try again";
}

}  // namespace

// A context "a" around a core error "b" whose system cause is "c" gives "a: b: c".
std::string ErrorChain::text() const {
  std::string out;
  auto add = [&out](const std::string& part) {
    if (!out.empty()) out += ": ";
    out += part;
  };
  for (const auto& link : links_) {
    if (auto* c = std::get_if<Context>(&link)) add(c->text);
    else if (auto* e = std::get_if<CliError>(&link)) add(e->message);
    else if (auto* io = std::get_if<IoError>(&link)) add(io->os.text());
    else {
      const auto& core = std::get<Error>(link);
      add(core.message());
      if (auto os = core.source()) add(os->text());
    }
  }
  return out;
}

namespace errors {

ErrorChain fail(const char* code, std::string message, std::string hint) {
  return ErrorChain(CliError{code, std::move(message), std::move(hint)});
}

// A CliError is returned as it stands, without the text of links around it; core and I/O errors
// get the whole chain's text as their message. A chain of contexts alone, such as
// ErrorChain::other makes, ends up as `internal`.
CliError describe(const ErrorChain& chain) {
  for (const auto& link : chain.links()) {
    if (auto* e = std::get_if<CliError>(&link)) return *e;
    if (auto* core = std::get_if<Error>(&link)) {
      // The code views a string literal, so its data() outlives the chain.
      return CliError{core->code().data(), chain.text(), core->hint()};
    }
    if (auto* io = std::get_if<IoError>(&link)) return CliError{"io", chain.text(), io_hint(io->os)};
  }
  return CliError{"internal", chain.text(), std::string("this looks like a bug; please report it at ") + kIssueTracker};
}

std::string json(const CliError& e) {
  Json err = Json::object();
  err["code"] = e.code;
  // The key is present even without a hint, with the value null. Messages can carry raw path
  // bytes, while JSON text must be valid UTF-8, hence the lossy conversion.
  err["hint"] = e.hint ? Json(lossy_utf8(*e.hint)) : Json(nullptr);
  err["message"] = lossy_utf8(e.message);
  Json doc = Json::object();
  doc["error"] = std::move(err);
  doc["schema_version"] = 1;
  doc["tool_version"] = kToolVersion;
  return doc.dump(2) + "\n";
}

std::string text(const CliError& e, bool color) {
  term::Painter p(color);
  // printable is applied to the message before it joins the painted label, so the painter's own
  // colour codes are not altered.
  std::string out = p.paint("error:", term::style::bold_red()) + " " + printable(e.message) + "\n";
  if (e.hint) out += "  " + p.paint("hint:", term::style::cyan()) + " " + printable(*e.hint) + "\n";
  return out;
}

}  // namespace errors

}  // namespace sorvane::cli
