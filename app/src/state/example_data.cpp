/*
 * Turns example-data mode on from the environment or from a name in the data folder.
 */
#include "state/example_data.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "base/paths.h"

namespace sorvane::app::state {

bool example_data_at_start(const std::string& data_dir) {
  const char* v = std::getenv("SORVANE_EXAMPLE_DATA");
  if (v && std::strcmp(v, "1") == 0) return true;
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts too.
  return ::lstat(join_path(data_dir, "example-data").c_str(), &st) == 0;
}

}  // namespace sorvane::app::state
