/*
 * Creates missing folders from the top down by recursing to the parent before mkdir; EEXIST counts
 * as success, so another process creating the same folder meanwhile does no harm.
 */
#include "clean/make_folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/paths.h"

namespace sorvane::clean {

bool make_folders(const std::string& dir, mode_t mode) {
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const std::string parent = parent_path(dir);
  if (!parent.empty() && !paths_equal(parent, dir) && !make_folders(parent, mode)) return false;
  return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace sorvane::clean
