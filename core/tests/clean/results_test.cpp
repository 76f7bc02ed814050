/*
 * Pins the exact JSON text of item results and trashed entries. Unset destinations and locations
 * are written as null and an empty list as [], while an unknown identity leaves its keys out
 * altogether. Keys come out in alphabetical order, so a renamed or added key changes these
 * strings.
 */
#include <gtest/gtest.h>

#include "sorvane/clean/results.h"

namespace sorvane::clean {
namespace {

TEST(ItemResultJson, SkippedHasEveryKeyInOrder) {
  EXPECT_EQ(to_json(ItemResult::skipped("already gone")).dump(),
            R"({"destination":null,"freed_bytes":0,"message":"already gone","outcome":"skipped","trashed":[]})");
}

TEST(ItemResultJson, TrashedEntriesAndLossyPaths) {
  ItemResult r;
  r.outcome = Outcome::Done;
  r.freed_bytes = 42;
  r.destination = "Trash";
  r.message = "moved to the Trash";
  Trashed unknown, known;
  // The literal is split because a hex escape takes in all hex digits that follow, and the c and a
  // of "cache" would be read as part of it. The lone 0xFF byte is not UTF-8 and appears in the
  // JSON as U+FFFD, the bytes EF BF BD.
  unknown.original = std::string("/home/u/\xFF" "cache");
  known.original = std::string("/home/u/b");
  known.location = std::string("/home/u/.local/share/Trash/files/b");
  r.trashed = {unknown, known};
  // The identity is added only when known, the birth time only where kept.
  Trashed with_identity = known, without_birth = known;
  with_identity.identity = fs::EntryIdentity{2049, 77, 1700000000123456789};
  without_birth.identity = fs::EntryIdentity{2049, 78, std::nullopt};
  EXPECT_EQ(to_json(with_identity).dump(),
            "{\"birth_ns\":1700000000123456789,\"device\":2049,\"inode\":77,"
            "\"location\":\"/home/u/.local/share/Trash/files/b\",\"original\":\"/home/u/b\"}");
  EXPECT_EQ(to_json(without_birth).dump(),
            "{\"device\":2049,\"inode\":78,\"location\":\"/home/u/.local/share/Trash/files/b\",\"original\":\"/home/u/b\"}");
  EXPECT_EQ(to_json(r).dump(),
            "{\"destination\":\"Trash\",\"freed_bytes\":42,\"message\":\"moved to the Trash\",\"outcome\":\"done\","
            "\"trashed\":[{\"location\":null,\"original\":\"/home/u/\xEF\xBF\xBD" "cache\"},"
            "{\"location\":\"/home/u/.local/share/Trash/files/b\",\"original\":\"/home/u/b\"}]}");
  EXPECT_EQ(to_json(Outcome::Failed), "failed");
}

}  // namespace
}  // namespace sorvane::clean
