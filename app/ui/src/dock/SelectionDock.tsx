// The dock's selection face: what is selected, in which tiers, and the
// direct Reclaim.
import { useCallback } from "react";
import type { Finding } from "../backend/model";
import { reclaimFindings } from "../reclaim/reclaimFindings";
import { store, useStore, type UiState, type UiStore } from "../store/store";
import { countNoun, formatBytes } from "../vocab/format";
import { tierClass, tierLabels } from "../vocab/labels";
import { selectionSummary } from "./dockText";
import { trackDockClearance } from "./clearance";
import "./dock.css";

const EMPTY: Finding[] = [];

export function SelectionDock({ from = store }: { from?: UiStore }) {
  const pick = useCallback((s: UiState) => {
    const all = s.bundle?.report.findings ?? EMPTY;
    return all.filter((f) => s.selection.has(f.id));
  }, []);
  const selected = useStore(pick, from);
  const busy = useStore((s) => s.busy, from);
  const mbps = useStore(() => from.connectionMbps(), from);
  const sum = selectionSummary(selected, mbps);
  return (
    <section ref={trackDockClearance} className="dock" aria-label="Selection">
      <div className="dock-row">
        <div className="dock-sum">
          <div className="big">{formatBytes(sum.total)}</div>
          <div className="small">{`${countNoun(selected.length, "item")} selected`}</div>
        </div>
        <div className="dock-tiers">
          {sum.tiers.map(({ tier, bytes }) => (
            <span key={tier} className={`chip chip-t-${tierClass[tier] ?? "review"}`}>{`${tierLabels[tier] ?? tier} ${formatBytes(bytes)}`}</span>
          ))}
        </div>
        <span className="spacer" />
        <button type="button" className="btn btn-ghost" onClick={() => from.clearSelection()}>Clear</button>
        <button
          type="button" className="btn btn-primary btn-lg" disabled={busy !== null}
          onClick={() => { void reclaimFindings(selected, {}, from); }}
        >{`Reclaim ${formatBytes(sum.total)}`}</button>
      </div>
      <div className="dock-note">
        {sum.notes.map((n) => <span key={n.text} className={n.costly ? "is-costly" : undefined}>{n.text}</span>)}
      </div>
    </section>
  );
}
