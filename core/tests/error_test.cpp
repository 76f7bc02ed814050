/*
 * Pins the message, code, hint and source of Error values, including errors wrapped in shared
 * ones, which read like the error inside.
 */
#include "sorvane/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace sorvane {
namespace {

TEST(ErrorValues, MessagesCodesAndHints) {
  EXPECT_EQ(Error::no_valid_roots({"/a", "/missing b"}).message(),
            "none of the scan roots are folders: /a, /missing b");
  EXPECT_EQ(Error::no_valid_roots({"/only"}).message(), "none of the scan roots are folders: /only");
  // The byte FF is not valid UTF-8, so it comes out as the replacement character U+FFFD, bytes EF
  // BF BD.
  EXPECT_EQ(Error::no_valid_roots({"/bad\xFF"}).message(), "none of the scan roots are folders: /bad\xEF\xBF\xBD");
  EXPECT_EQ(Error::io("/data/x", OsError{EACCES}).message(), "/data/x: Permission denied (os error 13)");
  EXPECT_EQ(Error::git_unavailable(OsError{ENOENT}).message(),
            "could not run `git`: No such file or directory (os error 2)");

  // Two layers of sharing: code, message and hint reach through both to the inner error, yet the
  // wrapper reports no source of its own.
  auto inner = std::make_shared<const Error>(Error::git_unavailable(OsError{ENOENT}));
  auto shared = std::make_shared<const Error>(Error::shared(inner));
  const Error twice = Error::shared(shared);
  EXPECT_EQ(twice.code(), "git_unavailable");
  EXPECT_EQ(twice.message(), inner->message());
  EXPECT_EQ(twice.hint(), inner->hint());
  EXPECT_FALSE(twice.source().has_value());
  EXPECT_TRUE(inner->source().has_value());

  for (const Error& e : {Error::git_unavailable(OsError{1}), Error::no_valid_roots({}), Error::no_home_dir(),
                         Error::thread_pool("x"), Error::io("/p", OsError{2}), twice})
    EXPECT_FALSE(e.hint().empty()) << e.code();
}

}  // namespace
}  // namespace sorvane
