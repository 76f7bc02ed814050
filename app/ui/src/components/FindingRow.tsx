// One finding as a list row: check box, the caller's text, idle days, size,
// actions (the tier chip by default) and the Quick look button.
import type { ReactNode } from "react";
import type { Finding } from "../backend/model";
import { store, useStore, type UiStore } from "../store/store";
import { formatBytes, idleText } from "../vocab/format";
import { showBidiControls } from "../vocab/bidi";
import { SelectCheck } from "./SelectCheck";
import { TierChip } from "./TierChip";
import "./components.css";

interface Props {
  finding: Finding;
  children: ReactNode;
  size?: ReactNode;
  actions?: ReactNode;
  from?: UiStore;
}

export function FindingRow({ finding, children, size, actions, from = store }: Props) {
  const id = finding.id;
  const selected = useStore((s) => s.selection.has(id), from);
  const hover = useStore((s) => s.hover === id, from);
  const cls = `row${selected ? " is-selected" : ""}${hover ? " is-hover" : ""}`;
  return (
    <div
      className={cls}
      onPointerEnter={() => { if (from.get().hover !== id) from.set({ hover: id }); }}
      onPointerLeave={() => from.set({ hover: null })}
    >
      <SelectCheck finding={finding} from={from} />
      <div className="primary" onDoubleClick={() => from.setQuickLook(id)}>{children}</div>
      <div className="num">{idleText(finding)}<small>idle</small></div>
      <div className="num">{size ?? formatBytes(finding.size_bytes)}</div>
      <div className="act">
        {actions ?? <TierChip finding={finding} />}
        <button
          type="button" className="ql-btn" title="Details (Space)" aria-label={`Details for ${showBidiControls(finding.path)}`}
          onClick={() => from.setQuickLook(id)}
        >i</button>
      </div>
    </div>
  );
}
