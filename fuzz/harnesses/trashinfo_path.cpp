// The Path= value of a .trashinfo file: percent-decoding it, as every Trash
// tool does, gives back the exact bytes of the original path; and undo's
// decoder reads any value the same after it is encoded again.
#include "base/percent_encode.h"
#include "check.h"

using namespace sorvane;

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = fuzz::bytes(data, size);
  const std::string encoded = percent_encode_path(path);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    // One line of a key file: plain ASCII, no line break, no "%" but escapes.
    FUZZ_CHECK(c > ' ' && c < 0x7f);
    if (c != '%') {
      decoded.push_back(c);
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size() && hex(encoded[i + 1]) >= 0 && hex(encoded[i + 2]) >= 0);
    decoded.push_back(static_cast<char>(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2])));
    i += 2;
  }
  FUZZ_CHECK(decoded == path);
  FUZZ_CHECK(percent_decode(encoded) == decoded);
  if (const auto read = percent_decode(path)) FUZZ_CHECK(percent_decode(percent_encode_path(*read)) == read);
  return 0;
}
