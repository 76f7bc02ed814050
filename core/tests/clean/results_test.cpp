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
  unknown.original = std::string("/home/u/\xFF" "cache");
  known.original = std::string("/home/u/b");
  known.location = std::string("/home/u/.local/share/Trash/files/b");
  r.trashed = {unknown, known};
  EXPECT_EQ(to_json(r).dump(),
            "{\"destination\":\"Trash\",\"freed_bytes\":42,\"message\":\"moved to the Trash\",\"outcome\":\"done\","
            "\"trashed\":[{\"location\":null,\"original\":\"/home/u/\xEF\xBF\xBD" "cache\"},"
            "{\"location\":\"/home/u/.local/share/Trash/files/b\",\"original\":\"/home/u/b\"}]}");
  EXPECT_EQ(to_json(Outcome::Failed), "failed");
}

}  // namespace
}  // namespace sorvane::clean
