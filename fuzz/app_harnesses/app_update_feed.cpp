// The update feed as the updater reads it: an entry it accepts names a
// version that reads back the same from its own text, a url and a signature
// file's text.
#include "check.h"
#include "update/feed.h"
#include "update/version.h"

using namespace sorvane;

namespace {

bool same(const app::context::SemVer& a, const app::context::SemVer& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.pre == b.pre && a.build == b.build;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entry = app::update::parse_feed(fuzz::bytes(data, size), "linux-x86_64");
  if (!entry) {
    FUZZ_CHECK(!entry.error().empty());
    return 0;
  }
  const auto version = app::update::parse_version(entry->version_text);
  FUZZ_CHECK(version && same(*version, entry->version));
  const auto again = app::update::parse_version(entry->version.text());
  FUZZ_CHECK(again && same(*again, entry->version));
  FUZZ_CHECK(!app::update::is_newer(entry->version, *again));
  FUZZ_CHECK(!entry->url.empty() && !entry->signature.empty());
  return 0;
}
