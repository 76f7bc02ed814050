#pragma once
// Session titles as the user sees them: white space folded to single
// blanks, at most 90 characters (longer ones cut at a word within the first
// 88 and ended with "…").

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvane::app::agents {

std::string clean_title(std::string_view text);

// The text of a message's content (a text, or the `text` parts of an array
// joined by blanks), cleaned; none when empty or when it begins with "<" or
// "[" (tool output and markup rather than something the user wrote).
std::optional<std::string> message_text(const nlohmann::json& content);

}  // namespace sorvane::app::agents
