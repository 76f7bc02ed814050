#pragma once
// Turning a child's output bytes into the text callers compare and show.

#include <string>
#include <string_view>

namespace sorvane::process {

// Lossy UTF-8 with Unicode white space (line breaks included) removed from
// both ends.
std::string trimmed_text(std::string_view bytes);

// Unicode white space removed from both ends of valid UTF-8 text.
std::string_view trim_space(std::string_view text);

}  // namespace sorvane::process
