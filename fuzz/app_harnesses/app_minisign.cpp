// Update signatures as the updater checks them. The input is a public-key
// text, the signed bytes and a signature file, cut at NUL bytes. No input
// may crash the reader, and a signature that holds for some bytes never
// holds once one of those bytes changes (or one is added to none).
#include "check.h"
#include "update/minisign.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::fields(fuzz::bytes(data, size), 3);
  (void)app::update::base64_decode(parts[2]);
  const auto key = app::update::parse_public_key(parts[0]);
  if (!key) return 0;
  const auto checked = app::update::verify(*key, parts[1], parts[2]);
  if (!checked) return 0;
  std::string changed = parts[1];
  if (changed.empty())
    changed.push_back('x');
  else
    changed[changed.size() / 2] ^= 1;
  FUZZ_CHECK(!app::update::verify(*key, changed, parts[2]));
  return 0;
}
