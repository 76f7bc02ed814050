/*
 * Checks the feedback mail link from its parts up: byte-wise percent encoding, the system name
 * read from an os-release file, and the finished link handed to the shell. The system name is free
 * text from a file, so the last test sends one with reserved characters through the whole path.
 */
#include "background/feedback_mail.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "fixture.h"

namespace sorvane::app::background {
namespace {

using sorvane::testing::TempDir;

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode("sorvane 0.1.6 feedback"), "sorvane%200.1.6%20feedback");
  // Encoding works on bytes, not characters: the middle dot is two bytes in UTF-8 and becomes
  // %C2%B7.
  EXPECT_EQ(percent_encode("\n\u00b7+&=?#%/~-._AZaz09"), "%0A%C2%B7%2B%26%3D%3F%23%25%2F~-._AZaz09");
  // The explicit length keeps the NUL byte, at which a plain literal would end.
  EXPECT_EQ(percent_encode(std::string("\0\xff", 2)), "%00%FF");
}

TEST(OsPrettyName, FirstUnindentedLineWithOnlyDoubleQuotesStripped) {
  TempDir dir;
  struct Case {
    const char* file;
    const char* name;
  };
  // Double quotes go from both ends however many there are, while inner ones and single quotes
  // stay. An empty value is a valid answer and stays empty; "linux" stands in for a missing key or
  // a value that is not UTF-8.
  const Case cases[] = {
      {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fancy OS'\r\n", "'Fancy OS'"},
      {"PRETTY_NAME=\"\"a \"b\" c\"\"\nPRETTY_NAME=second\n", "a \"b\" c"},
      {"  PRETTY_NAME=indented\nPRETTY_NAME=Arch+Linux & co\n", "Arch+Linux & co"},
      {"PRETTY_NAME=\n", ""},
      {"NAME=only\n", "linux"},
      {"PRETTY_NAME=\xff\n", "linux"},
  };
  for (const Case& c : cases) EXPECT_EQ(os_pretty_name(dir.write("os-release", c.file)), c.name) << c.file;
  EXPECT_EQ(os_pretty_name(dir / "missing"), "linux");
}

TEST(FeedbackMail, OpensTheLinkWithTheWholeSignature) {
  TempDir dir;
  FakeShell shell;
  // No CLI version and no os-release file, so both fallbacks show up in the signature.
  open_feedback_mail(shell, std::nullopt, dir / "missing");
  ASSERT_EQ(shell.opened_urls().size(), 1u);
  EXPECT_EQ(shell.opened_urls()[0],
            "mailto:" SORVANE_FEEDBACK_ADDRESS "?subject=sorvane%200.1.6%20feedback&body="
            "%0A%0A%0A--%0Asorvane%200.1.6%20%C2%B7%20CLI%20not%20found%20%C2%B7%20linux%20%C2%B7%20x86_64%0A");

  // A name with "+" and "&" cannot add parts to the link; a failing opener is dropped.
  shell.fail_open_url("no mail program");
  open_feedback_mail(shell, std::string("0.4.1"), dir.write("os-release", "PRETTY_NAME=\"A&B+C\"\n"));
  ASSERT_EQ(shell.opened_urls().size(), 2u);
  EXPECT_EQ(shell.opened_urls()[1],
            "mailto:" SORVANE_FEEDBACK_ADDRESS "?subject=sorvane%200.1.6%20feedback&body="
            "%0A%0A%0A--%0Asorvane%200.1.6%20%C2%B7%20CLI%200.4.1%20%C2%B7%20A%26B%2BC%20%C2%B7%20x86_64%0A");
}

}  // namespace
}  // namespace sorvane::app::background
