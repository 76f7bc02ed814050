/*
 * Makes short display titles from raw session text. message_text pulls the text out of a message's
 * JSON content, rejects what is not a user's own words, and passes the rest to clean_title, which
 * folds white space and limits the length.
 */
#include "agents/title.h"

#include "base/process/text.h"

namespace sorvane::app::agents {
namespace {

constexpr std::size_t kMaxTitle = 90;
constexpr std::size_t kCutTitle = 88;

// Byte length of the first `n` code points of valid UTF-8 text.
std::size_t prefix_bytes(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    // Continuation bytes (binary 10xxxxxx) are not counted, so the loop stops on a lead byte and a
    // cut never splits a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == n) break;
    ++seen;
  }
  return i;
}

}  // namespace

std::string clean_title(std::string_view text) {
  std::string folded;
  for (const auto word : process::split_white_space(text)) {
    if (!folded.empty()) folded += ' ';
    folded += word;
  }
  if (prefix_bytes(folded, kMaxTitle) == folded.size()) return folded;
  std::string cut = folded.substr(0, prefix_bytes(folded, kCutTitle));
  // Drops the last, possibly partial word; 100 characters without a blank are cut to 88 plus the
  // ellipsis.
  if (const auto blank = cut.rfind(' '); blank != std::string::npos) cut.resize(blank);
  return cut + "\u2026";
}

std::optional<std::string> message_text(const nlohmann::json& content) {
  std::string text;
  if (content.is_string()) {
    text = content.get<std::string>();
  } else if (content.is_array()) {
    bool first = true;
    for (const auto& part : content) {
      if (!part.is_object()) continue;
      const auto t = part.find("text");
      if (t == part.end() || !t->is_string()) continue;
      if (!first) text += ' ';
      first = false;
      text += t->get<std::string>();
    }
  } else {
    return std::nullopt;
  }
  const std::string_view trimmed = process::trim_space(text);
  if (trimmed.empty() || trimmed.front() == '<' || trimmed.front() == '[') return std::nullopt;
  return clean_title(trimmed);
}

}  // namespace sorvane::app::agents
