#pragma once
// The `undo` command: the Trash entries of one cleanup put back, on a
// thread of its own, holding the busy slot under "undo". An own cleanup (a record of
// actions.jsonl) is then marked undone in that file, its record's line
// alone rewritten, and its findings return to the last scan; a cleanup made
// in a terminal (an "ext:" record from the program's action log) is
// remembered in external-undone.json. A record counts as undone only when
// every entry is back (put back now or found back already); a partial undo
// may be tried again. An own record keeps which entries are back.

#include <cstdint>
#include <functional>
#include <string>

#include "background/clock.h"
#include "base/result.h"
#include "shell.h"
#include "state/app_state.h"
#include "undo/restore.h"

namespace sorvane::app::undo {

struct UndoPorts {
  RenameFn rename = rename_back;
  std::function<std::int64_t()> now = background::wall_secs;
};

// The report, or the refusal: busy, not in the history, already undone,
// nothing went to the Trash, or the file-system text of a file that could
// not be written.
Result<UndoReport, std::string> undo(Shell& shell, state::AppState& state, const std::string& id,
                                     const UndoPorts& ports = {});

}  // namespace sorvane::app::undo
