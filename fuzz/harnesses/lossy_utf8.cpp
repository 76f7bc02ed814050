// Lossy UTF-8: always valid, idempotent, and the identity on valid text.
#include "check.h"
#include "base/utf8.h"

using namespace sorvane;

namespace {

// An independent validity check (Unicode table 3-7).
bool valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) n = 0;
    else if (c >= 0xC2 && c <= 0xDF) n = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else return false;
    if (n > 0 && i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const unsigned t = b(i + k);
      if (t < (k == 1 ? lo : 0x80u) || t > (k == 1 ? hi : 0xBFu)) return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzz::bytes(data, size);
  const std::string out = lossy_utf8(in);
  FUZZ_CHECK(valid(out));
  FUZZ_CHECK(is_valid_utf8(out));
  FUZZ_CHECK(is_valid_utf8(in) == valid(in));
  FUZZ_CHECK(lossy_utf8(out) == out);
  if (valid(in)) FUZZ_CHECK(out == in);
  // Each invalid byte becomes at most one U+FFFD (three bytes).
  FUZZ_CHECK(out.size() <= 3 * in.size());
  (void)code_points(out);
  return 0;
}
