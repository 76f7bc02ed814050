/*
 * Exercises the last step before an error reaches the user. An `ErrorChain` goes through
 * `errors::describe`, which yields a `CliError` with a stable code, a message and an optional
 * hint, and `errors::json` or `errors::text` turns that into output. The code and hint come from
 * the innermost error, while contexts mostly shape the message.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include <nlohmann/json.hpp>

#include "errors.h"

namespace sorvane::cli {
namespace {

TEST(Describe, CliErrorInsideContextsIsReportedUnchanged) {
  ErrorChain chain = std::move(errors::fail("needs_yes", "msg", "hint text")).context("inner").context("outer");
  CliError e = errors::describe(chain);
  EXPECT_STREQ(e.code, "needs_yes");
  EXPECT_EQ(e.message, "msg");
  EXPECT_EQ(e.hint, "hint text");
}

TEST(Describe, IoErrorsByKind) {
  struct Case {
    int code;
    const char* hint;
  };
  const Case cases[] = {
      {EACCES, "check the folder's permissions (on macOS, Full Disk Access for your terminal may be needed)"},
      {ENOENT, "check that the path exists"},
      {EIO, "check the path and try again"},
  };
  for (const auto& c : cases) {
    // Contexts go in front of the system's own text, joined by ": ". Building the expectation from
    // `text()` keeps it independent of the platform's wording.
    CliError e = errors::describe(ErrorChain(IoError{OsError{c.code}}).context("reading /x"));
    EXPECT_STREQ(e.code, "io");
    EXPECT_EQ(e.message, "reading /x: " + OsError{c.code}.text());
    EXPECT_EQ(e.hint, c.hint);
  }
}

TEST(Describe, CoreErrorsKeepTheirCodeAndRepeatTheirCause) {
  CliError git = errors::describe(ErrorChain(Error::git_unavailable(OsError{ENOENT})));
  EXPECT_STREQ(git.code, "git_unavailable");
  std::string cause = OsError{ENOENT}.text();
  // The cause appears twice because the core error's message already includes it and the chain
  // then adds it again as the source.
  EXPECT_EQ(git.message, "could not run `git`: " + cause + ": " + cause);
  EXPECT_EQ(git.hint, Error::git_unavailable(OsError{ENOENT}).hint());

  auto inner = std::make_shared<const Error>(Error::no_home_dir());
  // The shared wrapper adds nothing of its own: code, message and hint are those of the inner
  // error.
  CliError shared = errors::describe(ErrorChain(Error::shared(inner)).context("scanning"));
  EXPECT_STREQ(shared.code, "no_home_dir");
  EXPECT_EQ(shared.message, "scanning: could not determine your home directory");
  EXPECT_EQ(shared.hint, "set HOME to your home folder and try again");
}

TEST(Describe, UnknownIsInternal) {
  CliError e = errors::describe(ErrorChain::other("invalid utf-8 sequence").context("decoding"));
  EXPECT_STREQ(e.code, "internal");
  EXPECT_EQ(e.message, "decoding: invalid utf-8 sequence");
  // `rfind` with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(e.hint->rfind("this looks like a bug; please report it at ", 0), 0u);
}

TEST(ErrorForms, JsonAndText) {
  CliError no_hint{"picker", "the \"picker\" failed", std::nullopt};
  // The comparison is exact: keys are sorted, and a missing hint is written as null, not left out.
  EXPECT_EQ(errors::json(no_hint),
            "{\n  \"error\": {\n    \"code\": \"picker\",\n    \"hint\": null,\n    \"message\": \"the \\\"picker\\\" "
            "failed\"\n  },\n  \"schema_version\": 1,\n  \"tool_version\": \"0.4.1\"\n}\n");
  EXPECT_EQ(errors::text(no_hint, false), "error: the \"picker\" failed\n");
  CliError hinted{"needs_yes", "m", std::string("h")};
  EXPECT_EQ(errors::text(hinted, false), "error: m\n  hint: h\n");
  EXPECT_EQ(errors::text(hinted, true), "\x1b[31;1merror:\x1b[0m m\n  \x1b[36mhint:\x1b[0m h\n");
  // A lone 0xFF is never valid UTF-8. It must come out as U+FFFD, so that the document still
  // parses.
  auto doc = nlohmann::json::parse(errors::json(CliError{"io", "bad \xff byte", std::string("h")}));
  EXPECT_EQ(doc["error"]["message"], "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace sorvane::cli
