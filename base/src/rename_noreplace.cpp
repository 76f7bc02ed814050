/*
 * Renames atomically and fails with EEXIST when the target already exists.
 */
#include "base/rename_noreplace.h"

#include <fcntl.h>
#include <stdio.h>

namespace sorvane {

int rename_noreplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

}  // namespace sorvane
