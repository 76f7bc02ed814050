/*
 * Measures a real temporary folder, and expects no result for a missing path or one holding a NUL
 * byte.
 */
#include "disk_usage.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::app {
namespace {

using sorvane::testing::TempDir;

TEST(DiskUsage, MeasuresARealVolumeAndRefusesWhatStatvfsCannotTake) {
  TempDir dir;
  auto usage = disk_usage(dir.path());
  ASSERT_TRUE(usage);
  EXPECT_GT(usage->total, 0u);
  EXPECT_LE(usage->free, usage->total);
  EXPECT_FALSE(disk_usage(dir / "missing"));
  // The explicit length 2 keeps the NUL and the x after it.
  EXPECT_FALSE(disk_usage(dir.path() + std::string("\0x", 2)));
}

}  // namespace
}  // namespace sorvane::app
