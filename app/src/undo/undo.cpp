/*
 * Runs one undo from lookup to report. The id's prefix picks one of two flows of the same shape:
 * find the record, refuse it if it is already undone or has nothing in the Trash, move the
 * entries, store what came back, announce it. They differ in what they store: one rewrites its
 * record and refreshes the last scan, the other writes side files. Storing follows the moves, so
 * an error from it does not mean that nothing moved.
 */
#include "undo/undo.h"

#include <algorithm>
#include <vector>

#include "background/disk_check.h"
#include "cli/busy.h"
#include "cli/scan_flow.h"
#include "history/external_back.h"
#include "history/external_log.h"
#include "state/actions.h"
#include "state/last_scan.h"
#include "undo/external_undone.h"
#include "undo/reinsert.h"

namespace sorvane::app::undo {

namespace {

constexpr const char* kNothingTrashed = "nothing in this cleanup went to the Trash, so there is nothing to put back";

// The result points into `records`, which must outlive it and must not be resized while it is in
// use.
state::ActionRecord* find_record(std::vector<state::ActionRecord>& records, const std::string& id) {
  const auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == id; });
  return it == records.end() ? nullptr : &*it;
}

void reinsert_into_last_scan(Shell& shell, const std::string& data_dir, const state::ActionRecord& record,
                             const std::vector<std::string>& restored_ids, const std::vector<std::uint64_t>& moved) {
  auto bundle = state::read_last_scan(data_dir);
  if (!bundle) return;
  if (nlohmann::json* findings = state::report_findings(*bundle)) {
    // Whole findings go in first, so the byte pass also sees worktree findings that were just put
    // back.
    reinsert_findings(*findings, record.findings, restored_ids);
    restore_stripped_bytes(*findings, record.items, moved);
  }
  (void)state::write_last_scan(data_dir, *bundle);
  // The scan is emitted even when the write failed, so the shell still gets the findings put back.
  cli::emit_scan(shell, *bundle);
}

void announce(Shell& shell, state::AppState& state) {
  shell.emit("sorv://actions", "null");
  background::check_disk(shell, state, /*after_cleanup=*/true);
}

Result<UndoReport, std::string> undo_own(Shell& shell, state::AppState& state, const std::string& id,
                                         const UndoPorts& ports) {
  std::vector<state::ActionRecord> records = state::read_actions(state.data_dir);
  state::ActionRecord* record = find_record(records, id);
  if (!record) return fail(std::string("that cleanup isn't in the history any more"));
  if (record->undone_at) return fail(std::string("already undone"));
  if (trashed_entries(record->items).empty()) return fail(std::string(kNothingTrashed));

  // The entries back are marked in the record, so that History keeps
  // counting what did not come back and a retry gives nothing back twice.
  const std::int64_t now = ports.now();
  std::vector<std::uint64_t> moved;
  // This changes record->items in place: the back times it sets are what the rewrite below saves.
  // `moved` gets one number per item, in item order.
  UndoReport report = restore_from_trash(record->items, now, ports.rename, &moved);
  if (report.restored > 0 || report.already_back > 0) {
    // With three entries, two moved and one refused, undone_at stays unset. A retry then passes
    // the check above, counts the two as already back and tries only the third.
    if (report.problems.empty()) record->undone_at = now;
    reinsert_into_last_scan(shell, state.data_dir, *record, report.restored_ids, moved);
  }
  if (auto written = state::rewrite_action_record(state.data_dir, *record); !written) return fail(written.error());
  announce(shell, state);
  return report;
}

Result<UndoReport, std::string> undo_external(Shell& shell, state::AppState& state, const std::string& id,
                                              const UndoPorts& ports) {
  std::vector<state::ActionRecord> records =
      history::read_external_actions(state.home, state.data_dir, state::read_actions(state.data_dir));
  // Marks from earlier partial undos must be on the records before the restore, which skips marked
  // entries whatever has become of them since.
  history::mark_external_back(records, history::load_external_back(state.data_dir));
  state::ActionRecord* record = find_record(records, id);
  if (!record) return fail(std::string("that cleanup isn't in sorvane's action log any more"));
  if (record->undone_at) return fail(std::string("already undone"));
  if (trashed_entries(record->items).empty()) return fail(std::string(kNothingTrashed));

  const std::int64_t now = ports.now();
  UndoReport report = restore_from_trash(record->items, now, ports.rename);
  if (report.restored > 0 || report.already_back > 0) {
    // Which entries are back, for History's totals and a retry; a record
    // undone whole needs none of it, every entry of it being back.
    if (!report.problems.empty())
      if (auto e = record_external_back(state.data_dir, *record)) return fail(e->text());
    // One of the two files is written, never both: the entry marks after a partial undo, the
    // record's id after a whole one.
    if (report.problems.empty())
      if (auto e = record_external_undo(state.data_dir, id, now)) return fail(e->text());
  }
  announce(shell, state);
  return report;
}

}  // namespace

Result<UndoReport, std::string> undo(Shell& shell, state::AppState& state, const std::string& id,
                                     const UndoPorts& ports) {
  // The slot is taken before any record is read and kept in a local until the chosen flow returns,
  // covering its whole read, move and write.
  auto busy = cli::take_busy(shell, state, "undo");
  if (!busy) return fail(busy.error());
  return id.starts_with("ext:") ? undo_external(shell, state, id, ports) : undo_own(shell, state, id, ports);
}

}  // namespace sorvane::app::undo
