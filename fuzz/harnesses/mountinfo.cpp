// /proc/self/mountinfo: the mount point above a path (Trash placement) and the
// mounts inside a folder (deletion re-check).
#include <sys/sysmacros.h>

#include "check.h"
#include "base/paths.h"
#include "sorvane/clean/recheck.h"
#include "sorvane/clean/trash.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table = fuzz::bytes(data, size);
  constexpr std::string_view kPath = "/home/u/project/node_modules";

  for (const dev_t dev : {dev_t{0}, makedev(8, 1), makedev(0, 42)}) {
    if (const auto mp = clean::mount_point_of(dev, kPath, table)) FUZZ_CHECK(at_or_below(kPath, *mp));
  }
  if (const auto inside = clean::recheck::detail::mount_inside(table, kPath, "/data/project/node_modules")) {
    FUZZ_CHECK(at_or_below(*inside, kPath) || at_or_below(*inside, "/data/project/node_modules"));
  }
  // Each escape takes four bytes to one.
  FUZZ_CHECK(clean::recheck::detail::decode_mount_point(table).size() <= table.size());
  return 0;
}
