/*
 * Tests the cache that gives out the parsed last scan as shared pointers to read-only copies. The
 * first test takes one data folder through its states in order: no file, two writes by the
 * application, a broken file, a good one and none. The second lets several threads ask a fresh
 * cache at once.
 */
#include "state/last_scan_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fixture.h"
#include "state/last_scan.h"

namespace sorvane::app::state {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;

TEST(LastScanCache, ParsedOncePerVersionOfTheFile) {
  TempDir d;
  LastScanCache cache;
  EXPECT_EQ(cache.get(d.path()), nullptr);

  const json first = json::parse(R"({"report":{"findings":[{"id":"a","size_bytes":1}]},"scannedAt":1})");
  ASSERT_FALSE(write_last_scan(d.path(), first));
  // Held to the end of the test, so that the copy can be looked at again after the file has been
  // replaced.
  auto a = cache.get(d.path());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->bundle, first);
  EXPECT_EQ(a->compact, R"({"report":{"findings":[{"id":"a","size_bytes":1}]},"scannedAt":1})");
  // The same version: the same parsed copy, not a second parse.
  EXPECT_EQ(cache.get(d.path()), a);

  // The app's own write, even of a file of the same size in the same
  // second, is a new version.
  const json second = json::parse(R"({"report":{"findings":[{"id":"b","size_bytes":2}]},"scannedAt":1})");
  ASSERT_FALSE(write_last_scan(d.path(), second));
  auto b = cache.get(d.path());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bundle, second);
  EXPECT_EQ(a->bundle, first) << "a copy handed out never changes";

  // Replaced by something else, broken, then gone.
  d.write("last-scan.json", "{} x");
  // The text after the object spoils the whole file, and the answer is null rather than the last
  // good copy.
  EXPECT_EQ(cache.get(d.path()), nullptr);
  d.write("last-scan.json", R"({"scannedAt":3})");
  ASSERT_NE(cache.get(d.path()), nullptr);
  EXPECT_EQ(cache.get(d.path())->bundle, json::parse(R"({"scannedAt":3})"));
  ASSERT_EQ(::unlink((d / "last-scan.json").c_str()), 0);
  EXPECT_EQ(cache.get(d.path()), nullptr);
}

TEST(LastScanCache, ReadersArrivingTogetherShareOneCopy) {
  TempDir d;
  json bundle = json::parse(R"({"report":{"findings":[]}})");
  for (int i = 0; i < 5000; ++i) bundle["report"]["findings"].push_back({{"id", std::to_string(i)}, {"size_bytes", i}});
  ASSERT_FALSE(write_last_scan(d.path(), bundle));
  LastScanCache cache;
  // Sized before the threads start: each writes its own slot through a reference, so the vector
  // must not grow and the slots need no lock.
  std::vector<std::shared_ptr<const LastScanCopy>> got(8);
  std::vector<std::thread> readers;
  for (auto& slot : got) readers.emplace_back([&] { slot = cache.get(d.path()); });
  for (auto& t : readers) t.join();
  ASSERT_NE(got[0], nullptr);
  // Compares pointers, not contents: eight equal copies parsed separately would fail here.
  for (const auto& copy : got) EXPECT_EQ(copy, got[0]);
}

}  // namespace
}  // namespace sorvane::app::state
