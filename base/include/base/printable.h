#pragma once
// Names and paths become terminal text only through printable(). A file or
// branch name may hold any byte but "/" and NUL; written raw, an ESC, CR or
// BEL in it would drive the terminal (move the cursor, rewrite lines already
// shown, retitle the window) whether colour is on or not. JSON output keeps
// the names as they are and never goes through here.

#include <string>
#include <string_view>

namespace sorvane {

// Lossy UTF-8 of `bytes` with every control character made visible:
// "\n", "\r" and "\t" for those three, "\xNN" for the other C0 controls and
// DEL, "\u0080".."\u009f" for the C1 controls, "\u202a".."\u202e" and
// "\u2066".."\u2069" for the bidirectional embedding, override and isolate
// controls (they would reorder the rest of the line). Everything else, the
// backslash included, is kept, so the result is printable(result) again.
std::string printable(std::string_view bytes);

}  // namespace sorvane
