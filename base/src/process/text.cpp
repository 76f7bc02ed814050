#include "base/process/text.h"

#include "base/utf8.h"

namespace sorvane::process {
namespace {

// Stands for a byte that starts no valid sequence: it is no white space.
constexpr char32_t kInvalid = 0xFFFD;

// Decodes the code point that starts at `i`; returns its length. The text
// may be raw bytes (a path read from a file): a byte that does not start a
// complete, shortest-form sequence is one code point of its own, kInvalid.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& c) {
  const auto b = static_cast<unsigned char>(s[i]);
  c = kInvalid;
  if (b < 0x80) {
    c = b;
    return 1;
  }
  std::size_t len = 0;
  char32_t value = 0, least = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, value = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, value = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, value = b & 0x07, least = 0x10000;
  } else {
    return 1;
  }
  if (s.size() - i < len) return 1;
  for (std::size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return 1;
    value = (value << 6) | (cont & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  c = value;
  return len;
}

// The code point that ends at `end` (> begin) and where it starts; a last
// byte that ends no valid sequence is one code point of its own.
std::size_t start_of_last(std::string_view s, std::size_t begin, std::size_t end, char32_t& c) {
  std::size_t start = end - 1;
  while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  if (decode_at(s, start, c) == end - start) return start;
  c = kInvalid;
  return end - 1;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    const std::size_t len = decode_at(text, begin, c);
    if (!is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    char32_t c;
    const std::size_t start = start_of_last(text, begin, end, c);
    if (!is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    const std::size_t len = decode_at(text, i, c);
    if (is_white_space(c)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::string trimmed_text(std::string_view bytes) {
  return std::string(trim_space(lossy_utf8(bytes)));
}

}  // namespace sorvane::process
