#include "base/printable.h"

#include "base/utf8.h"

namespace sorvane {
namespace {

void append_hex(std::string& out, unsigned value, int digits) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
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
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace sorvane
