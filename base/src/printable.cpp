#include "base/printable.h"

#include "base/utf8.h"

namespace sorvane {
namespace {

void append_hex(std::string& out, unsigned value, int digits) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// U+202A..U+202E (embeddings and overrides) are E2 80 AA..AE, U+2066..U+2069
// (isolates) E2 81 A6..A9: the code point of the one that starts at `i`.
unsigned bidi_control_at(const std::string& text, std::size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return 0;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  const auto b2 = static_cast<unsigned char>(text[i + 2]);
  if (b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) return 0x2000 + (b2 - 0x80);
  if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return 0x2040 + (b2 - 0x80);
  return 0;
}

}  // namespace

std::string printable(std::string_view bytes) {
  const std::string text = lossy_utf8(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      append_hex(out, b, 2);
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F are C2 80..C2 9F in valid UTF-8.
      out += "\\u";
      append_hex(out, static_cast<unsigned char>(text[i + 1]), 4);
      ++i;
    } else if (const unsigned bidi = bidi_control_at(text, i)) {
      // Written raw, these reorder what follows them: "rtl\u202egpj.exe"
      // would show as "rtlexe.jpg".
      out += "\\u";
      append_hex(out, bidi, 4);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace sorvane
