#pragma once
// Turning a child's output bytes into the text callers compare and show.

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::process {

// Lossy UTF-8 with Unicode white space (line breaks included) removed from
// both ends.
std::string trimmed_text(std::string_view bytes);

// Unicode white space removed from both ends of text or of raw bytes (a
// path read from a file): a byte that starts no valid UTF-8 sequence is one
// character that is not white space, and is kept.
std::string_view trim_space(std::string_view text);

// The words of text or raw bytes, read as trim_space reads them: runs of
// Unicode white space separate them, white space at either end starts or
// ends none.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace sorvane::process
