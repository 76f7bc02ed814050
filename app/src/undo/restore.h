#pragma once
// Putting a cleanup's Trash entries back where they were, and the reply of
// `undo` that says how it went.
//
// Each entry is checked just before it moves: its place must be known, lie
// in the files/ folder of a Trash of this user (the home Trash,
// TOPDIR/.Trash-UID, TOPDIR/.Trash/UID) and still hold something whose
// description there names the original path, and nothing may be at its
// original path. An entry no longer in the Trash is already back only when
// what stands at its original path is the object that was moved (the
// device, inode and birth time kept with the entry; a rename keeps them),
// or when an earlier undo of the record marked it back; anything else there
// is something new, and nothing moves. A record is only a file in the data
// folder: these checks keep an edited one from moving anything that is not
// in a Trash. The move itself never replaces: something that appears at the
// original path after the check stays, and the entry is reported instead.
// A move never copies across file systems. Whatever cannot be put back is
// left as it is and reported per entry.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/actions.h"

namespace sorvane::app::undo {

struct UndoReport {
  std::uint64_t restored = 0;             // entries put back
  std::vector<std::string> restored_ids;  // items all of whose entries are back, in item order
  std::uint64_t restored_bytes = 0;       // each entry put back credited its item's freed bytes / its entry count
  std::vector<std::string> problems;      // "{original}: {reason}", in the order tried
  // Entries found back already: marked back by an earlier undo of the
  // record, or gone from the Trash with the very object that was moved at
  // their original path (an undo cut short before it could mark its record,
  // or a restore by another Trash tool). Not a problem; nothing is moved.
  std::uint64_t already_back = 0;
  bool operator==(const UndoReport&) const = default;
};

// {"restored":..,"restoredIds":[..],"restoredBytes":..,"problems":[..],"alreadyBack":..}
std::string undo_report_json(const UndoReport& report);

// SEAM: the move back; 0, or the error number. The real one is
// `rename_back`: a rename that fails with EEXIST rather than replace.
using RenameFn = std::function<int(const std::string& from, const std::string& to)>;
int rename_back(const std::string& from, const std::string& to);

// The entries with a known place of the items whose outcome is "done".
std::vector<const state::Trashed*> trashed_entries(const std::vector<state::ActionItem>& items);

// Tries every entry of every "done" item, in order. After a move, the
// entry's description (T/info/N.trashinfo for T/files/N) is removed, and so
// is one still left for an entry found back (an undo cut between the two). Each
// entry back afterwards (moved now or found back) gets `back_at` = `now`
// when it had none; `moved_bytes`, when given, receives per item the bytes
// credited to the entries this call moved itself (0 for the others).
UndoReport restore_from_trash(std::vector<state::ActionItem>& items, std::int64_t now, const RenameFn& rename,
                              std::vector<std::uint64_t>* moved_bytes = nullptr);
// The same on a copy of the items.
UndoReport restore_from_trash(std::vector<state::ActionItem> items, const RenameFn& rename = rename_back);

}  // namespace sorvane::app::undo
