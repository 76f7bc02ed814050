/*
 * Checks how one line of JSON becomes an entry or nothing. A line needs ts and outcome; other
 * fields have defaults, but a wrong type, a repeated key or text after the object makes the whole
 * line unusable. The identity of a trashed item is the exception, as bad values there cost only
 * the identity. When an entry names no actor, entry_actor supplies one.
 */
#include "history/external_entry.h"

#include <gtest/gtest.h>

namespace sorvane::app::history {
namespace {

TEST(ParseEntry, UsableLinesAndTheirDefaults) {
  // The smallest usable line, with a key the entry has no use for ("command"), which does no harm.
  const auto e = parse_entry(R"({"ts":"2024-01-01T10:00:00Z","outcome":"done","tool_version":"0.4.1","command":[]})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->id, "");
  EXPECT_EQ(e->size_bytes, 0u);
  EXPECT_FALSE(e->destination);
  EXPECT_TRUE(e->trashed.empty());
  EXPECT_FALSE(e->actor);
  EXPECT_EQ(entry_actor(*e), "terminal");

  const auto full = parse_entry(
      R"({"actor":null,"category":"artifacts","destination":null,"freed_bytes":7,"id":"a","kind":"node_modules",)"
      R"("message":"m","outcome":"done","size_bytes":9,"target":"/p/x","ts":"t",)"
      R"("trashed":[{"original":"/p/x","location":null},{"original":"/p/y","location":"/T/y","extra":1},{"original":"/z"}]})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->freed_bytes, 7u);
  EXPECT_EQ(full->size_bytes, 9u);
  // A null location and an absent one read the same, and the unknown key "extra" is passed over.
  EXPECT_EQ(full->trashed, (std::vector<state::Trashed>{{"/p/x", std::nullopt}, {"/p/y", "/T/y"}, {"/z", std::nullopt}}));
  EXPECT_EQ(entry_actor(*full), "terminal");
  // An empty actor is still an actor and is kept; only null or absence becomes "terminal".
  EXPECT_EQ(entry_actor(*parse_entry(R"({"ts":"t","outcome":"done","actor":""})")), "");
}

// The identity the program keeps of what it moved: a line of an older
// version (or with a value that is no whole number) is still an entry,
// only without it.
TEST(ParseEntry, TrashEntryIdentity) {
  const auto e = parse_entry(
      R"({"ts":"t","outcome":"done","trashed":[{"birth_ns":1700000000123456789,"device":2049,"inode":77,"location":"/T/a","original":"/p/a"},)"
      R"({"device":2049,"inode":78,"location":"/T/b","original":"/p/b"},{"location":"/T/c","original":"/p/c"},)"
      R"({"device":"2049","inode":79,"location":"/T/d","original":"/p/d"},{"device":2049,"inode":-1,"location":"/T/e","original":"/p/e"}]})");
  ASSERT_TRUE(e);
  ASSERT_EQ(e->trashed.size(), 5u);
  EXPECT_EQ(e->trashed[0].identity, (fs::EntryIdentity{2049, 77, 1700000000123456789}));
  // The birth time may be missing; device and inode may not.
  EXPECT_EQ(e->trashed[1].identity, (fs::EntryIdentity{2049, 78, std::nullopt}));
  // In turn: neither number given, the device as a string, and a negative inode.
  for (std::size_t k = 2; k < 5; ++k) EXPECT_FALSE(e->trashed[k].identity) << k;
  for (const auto& t : e->trashed) EXPECT_FALSE(t.back_at);
}

TEST(ParseEntry, UnusableLines) {
  // Sizes must be written as whole numbers, so even 1.0 is refused, and 18446744073709551616 is
  // one more than 64 bits hold. Null is refused for trashed although actor and destination accept
  // it.
  const char* const lines[] = {
      R"({"outcome":"done"})",
      R"({"ts":"t"})",
      R"({"ts":null,"outcome":"done"})",
      R"({"ts":"t","outcome":"done","id":"a","id":"b"})",
      R"({"ts":"t","outcome":"done","trashed":[{"original":"a","original":"b"}]})",
      R"({"ts":"t","outcome":"done","size_bytes":"5"})",
      R"({"ts":"t","outcome":"done","size_bytes":1.0})",
      R"({"ts":"t","outcome":"done","freed_bytes":1.5})",
      R"({"ts":"t","outcome":"done","freed_bytes":-1})",
      R"({"ts":"t","outcome":"done","freed_bytes":18446744073709551616})",
      R"({"ts":"t","outcome":"done","trashed":null})",
      R"({"ts":"t","outcome":"done","trashed":{}})",
      R"({"ts":"t","outcome":"done","trashed":[{"location":"/T/a"}]})",
      R"({"ts":"t","outcome":"done","trashed":[{"original":"a","location":5}]})",
      R"({"ts":"t","outcome":"done","actor":5})",
      R"({"ts":"t","outcome":"done","destination":false})",
      R"({"ts":"t","outcome":"done","id":7})",
      R"({"ts":"t","outcome":"done"} {})",
      R"({"ts":"t","outcome":"done"}x)",
      R"(["ts","outcome"])",
      R"({"ts":"t","outcome":"do)",
      "",
  };
  for (const char* line : lines) EXPECT_FALSE(parse_entry(line)) << line;
}

}  // namespace
}  // namespace sorvane::app::history
