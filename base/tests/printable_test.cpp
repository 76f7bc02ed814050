#include "base/printable.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(Printable, EscapesEveryControlCharacterAndKeepsTheRest) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain/path with spaces", "plain/path with spaces"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},                    // a screen clear stays visible text
      {"line\rover\nnext\ttab", "line\\rover\\nnext\\ttab"},
      {std::string("nul\0bel\a", 8), "nul\\x00bel\\x07"},
      {"del\x7f", "del\\x7f"},
      {"c1\xc2\x85\xc2\x9b", "c1\\u0085\\u009b"},     // NEL and CSI, as UTF-8
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},        // U+00A0 and é are printable
      {"bad\x9b", "bad\xef\xbf\xbd"},                   // a lone C1 byte is invalid UTF-8: U+FFFD
      {"back\\slash", "back\\slash"},
      {"rtl\xe2\x80\xaegpj.exe", "rtl\\u202egpj.exe"},  // would show as "rtlexe.jpg"
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
      {"\xe2\x81\xa6x\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066x\\u2067\\u2068\\u2069"},
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},  // neighbours stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(printable(c.bytes), c.shown);
    // Applying it twice changes nothing, so a helper may escape what another already did.
    EXPECT_EQ(printable(c.shown), c.shown);
  }
}

}  // namespace
}  // namespace sorvane
