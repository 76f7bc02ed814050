// One cleanup in the activity list: when, what, how much, and its Undo.
import type { ActionRecord, Rule } from "../../backend/model";
import { undoCleanup } from "../../reclaim/undoCleanup";
import type { UiStore } from "../../store/store";
import { formatBytes, relativeTime } from "../../vocab/format";
import { Name } from "../../components/Name";
import { UndoIcon } from "../sidebar/icons";
import { canUndo, countText, isUndone, itemNames, recordTitle, skippedText } from "./historyData";

const NO_UNDO_TIP = "Tool cleanups (npm, brew, docker) and git worktree remove can't be undone; the data is re-downloaded on use";

export function ActivityRow({ rec, rules, now, from }: { rec: ActionRecord; rules: readonly Rule[]; now: number; from: UiStore }) {
  const undone = isUndone(rec);
  const count = countText(rec);
  const skipped = skippedText(rec);
  let state;
  if (undone) state = <span className="faint state-note">{`put back ${relativeTime(rec.undoneAt, now)}`}</span>;
  else if (canUndo(rec)) {
    state = (
      <button type="button" className="btn btn-sm" onClick={() => { void undoCleanup(rec.id, from); }}>
        <UndoIcon />{" Undo"}
      </button>
    );
  } else state = <span className="faint state-note" title={NO_UNDO_TIP}>no Trash to undo</span>;
  return (
    <div className={`act-row${undone ? " is-undone" : ""}`} data-id={rec.id}>
      <div className="when" title={new Date(rec.ts * 1000).toLocaleString("en-US")}>{relativeTime(rec.ts, now)}</div>
      <div className="what">
        <b>{recordTitle(rec, rules)}</b>
        {count !== null && <span className="muted">{count}</span>}
        {skipped !== null && <span className="faint">{skipped}</span>}
        <div className="items"><Name text={itemNames(rec)} /></div>
      </div>
      <div className="freed">{formatBytes(rec.freedBytes)}</div>
      <div className="state">{state}</div>
    </div>
  );
}
