// A finding's check box, or, for one that can't be selected, a lock that
// says why.
import type { Finding } from "../backend/model";
import { store, useStore, type UiStore } from "../store/store";
import { isSelectable } from "../vocab/format";
import { lockText, selectLabel } from "./findingText";
import { LockIcon } from "./icons";
import "./components.css";

export function SelectCheck({ finding, from = store }: { finding: Finding; from?: UiStore }) {
  const selected = useStore((s) => s.selection.has(finding.id), from);
  if (!isSelectable(finding)) {
    const why = lockText(finding);
    return (
      <span className="lock" role="img" title={why} aria-label={why}>
        {finding.status === "ACTIVE" ? <span className="lock-dot">·</span> : <LockIcon />}
      </span>
    );
  }
  return (
    <button
      type="button" className="check" role="checkbox" aria-checked={selected} aria-label={selectLabel(finding)}
      onClick={(e) => { e.stopPropagation(); from.toggleSelection(finding.id); }}
    />
  );
}
