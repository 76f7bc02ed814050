// A tool's line-based configuration file (.npmrc, .yarnrc, pip.conf and the
// like): the folder it assigns to a key.
#include "check.h"
#include "sorvane/system/packages.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemFile file;
  file.set(fuzz::bytes(data, size));
  for (const std::string_view key : {"cache", "store-dir", "cache-folder", "cache-dir"}) {
    const auto path = system::packages::rc_path(file.path(), key, "/home/u");
    if (!path) continue;
    // Only an absolute path ever comes back; the caller measures and moves it.
    FUZZ_CHECK(!path->empty() && path->front() == '/');
    FUZZ_CHECK(path->find('\n') == std::string::npos && path->find('\0') == std::string::npos);
  }
  return 0;
}
