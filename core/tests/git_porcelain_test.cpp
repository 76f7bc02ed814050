/*
 * Feeds NUL-separated git status text to the record reader, first as hand-written cases and then
 * as real git output. A rename or copy spans two fields, the new path and then the original, and
 * the reader must take both as one record. Text that breaks the format gives nullopt for the whole
 * rather than the records read so far.
 */
#include "sorvane/git_porcelain.h"

#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "fixture_git.h"

namespace sorvane::git {
namespace {

using namespace std::string_literals;
using sorvane::testing::GitFixture;
using sorvane::testing::TempDir;

// X, Y, path and original of each record, one text per record.
std::vector<std::string> shown(const std::vector<StatusRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) {
    // The two status letters keep their spaces, so "R " and " R" stay apart in the text.
    std::string s{r.index, r.worktree, '|'};
    s.append(r.path);
    if (r.original) s.append("|").append(*r.original);
    out.push_back(s);
  }
  return out;
}

TEST(StatusRecords, ReadsRenamesAndCopiesAsOneRecord) {
  struct Case {
    std::string out;
    // nullopt means refused, which differs from an empty list: empty output is valid and has no
    // records.
    std::optional<std::vector<std::string>> want;
  } cases[] = {
      {"", std::vector<std::string>{}},
      {" M a\0?? dir/\0!! .env\0"s, std::vector<std::string>{" M|a", "??|dir/", "!!|.env"}},
      {"R  moved.txt\0!! keep.txt\0"s, std::vector<std::string>{"R |moved.txt|!! keep.txt"}},
      {"C  b\0a\0RM c\0d\0 R e\0f\0"s, std::vector<std::string>{"C |b|a", "RM|c|d", " R|e|f"}},
      {"M  with space\nand newline\0"s, std::vector<std::string>{"M |with space\nand newline"}},
      // Not what git writes: refused whole, never read in part.
      {"R  moved.txt\0"s, std::nullopt},      // the original is missing
      {"R  moved.txt\0\0"s, std::nullopt},    // ...or empty
      {"!! .env"s, std::nullopt},             // no closing NUL
      {"!! \0"s, std::nullopt},               // no path
      {"!!x.env\0"s, std::nullopt},           // no space
      {"\0"s, std::nullopt},
      {"!! /etc/passwd\0"s, std::nullopt},
      {"!! a/../../b\0"s, std::nullopt},
      {"!! ./a\0"s, std::nullopt},
      {"!! a//b\0"s, std::nullopt},
      {"R  new\0../old\0"s, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = status_records(c.out);
    // Ends the test on a mismatch, so want can be dereferenced below whenever got has a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << ::testing::PrintToString(c.out);
    if (got) {
      EXPECT_EQ(shown(*got), *c.want) << ::testing::PrintToString(c.out);
    }
  }
}

TEST(NulFields, DropsEmptyFieldsAndKeepsAnUnendedLastOne) {
  EXPECT_EQ(nul_fields(""), std::vector<std::string_view>{});
  // Looser than status_records: the doubled NUL leaves no empty field, and d counts though no NUL
  // closes it.
  EXPECT_EQ(nul_fields("a\0\0b c\0d"s), (std::vector<std::string_view>{"a", "b c", "d"}));
}

// The reader against what git itself prints for a rename, an ignored file,
// an ignored folder and an untracked folder.
TEST(StatusRecords, ReadsRealGitOutput) {
  if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
  TempDir t;
  GitFixture fx(t);
  fx.isolate_process_env();
  const std::string repo = fx.repo_with_commit("repo");
  fx.gitignore(repo, {".env", "build/"});
  fx.commit(repo, "!! keep.txt", "tracked");
  // git mv stages the rename, so status prints the old name as a field of its own, which by itself
  // would read as an ignored keep.txt.
  fx.git(repo, {"mv", "!! keep.txt", "moved.txt"});
  fx.write(repo, ".env", "secret");
  fx.write(repo, "build/out.o", "object");
  fx.write(repo, "new/file", "untracked");
  const std::string out = fx.git(repo, {"status", "--porcelain=v1", "-z", "--ignored", "--untracked-files=normal"});
  const auto records = status_records(out);
  ASSERT_TRUE(records) << ::testing::PrintToString(out);
  EXPECT_EQ(shown(*records), (std::vector<std::string>{"R |moved.txt|!! keep.txt", "??|new/", "!!|.env", "!!|build/"}));
}

}  // namespace
}  // namespace sorvane::git
