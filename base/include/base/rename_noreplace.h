#pragma once
// rename(2) that never replaces: the move fails with EEXIST when something
// already holds the destination. Trash moves and undo both rely on it.

namespace sorvane {

// Returns 0, or -1 with errno set (EEXIST when the destination exists).
int rename_noreplace(const char* from, const char* to);

}  // namespace sorvane
