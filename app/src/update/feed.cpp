/*
 * Turns the update feed's JSON into the entry for one platform, or into a message naming what is
 * absent or malformed. Version and notes come from the top level, url and signature from the
 * platform's object. The signature is only unwrapped here, not verified.
 */
#include "update/feed.h"

#include <nlohmann/json.hpp>

#include "state/strict_json.h"
#include "update/minisign.h"
#include "update/version.h"

namespace sorvane::app::update {

// The key follows the build target, not the running machine: a 32-bit x86 build on a 64-bit system
// still asks for linux-i686.
std::string_view platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

Result<FeedEntry, std::string> parse_feed(std::string_view json_text, std::string_view platform) {
  auto doc = state::parse_json(json_text);
  if (doc.is_discarded() || !doc.is_object()) return fail(std::string("the update feed is not JSON"));
  // A missing key and a non-string value both give empty text, so notes may be absent while an
  // empty url or signature is refused below.
  auto text = [](const nlohmann::json& o, const char* key) -> std::string {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
  };

  FeedEntry e;
  e.version_text = text(doc, "version");
  auto v = parse_version(e.version_text);
  if (!v) return fail("the update feed names no valid version: \"" + e.version_text + "\"");
  e.version = *v;
  e.notes = text(doc, "notes");

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return fail(std::string("the update feed lists no platforms"));
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object())
    return fail("the update feed has no build for " + std::string(platform));
  e.url = text(*entry, "url");
  e.signature = text(*entry, "signature");
  if (e.url.empty() || e.signature.empty())
    return fail("the update feed's " + std::string(platform) + " entry lacks its url or signature");
  // The signature may be plain text or base64 of it. The phrase tells them apart, as base64 has no
  // space or colon.
  if (e.signature.find("untrusted comment:") == std::string::npos) {
    auto decoded = base64_decode(e.signature);
    if (!decoded) return fail(std::string("the update feed's signature is malformed"));
    e.signature = std::move(*decoded);
  }
  return e;
}

}  // namespace sorvane::app::update
