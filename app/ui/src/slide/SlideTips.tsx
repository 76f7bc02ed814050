// The slide's floating notes: a cell's details, a group's offer, and the
// drag rectangle's count.
import type { Finding } from "../backend/model";
import { CodeText } from "../components/CodeText";
import { Name } from "../components/Name";
import { TierChip } from "../components/TierChip";
import { reasonText } from "../components/findingText";
import { countNoun, displayName, downloadTime, formatBytes, idleText, isSelectable } from "../vocab/format";

interface At { x: number; y: number }

function place(at: At) {
  return { left: `${at.x + 14}px`, top: `${at.y + 14}px` };
}

export function cellHint(f: Finding, selected: boolean, keyboard: boolean): string {
  if (!isSelectable(f)) return "Space for details";
  const verb = keyboard ? "Enter" : "Click";
  return `${verb} to ${selected ? "deselect" : "select"} · Space for details`;
}

export function CellTip({ at, f, selected, keyboard, mbps }: { at: At; f: Finding; selected: boolean; keyboard: boolean; mbps: number }) {
  const redownload = f.details?.["redownload_bytes"];
  return (
    <div className="tip" role="tooltip" style={place(at)}>
      <div className="tip-name"><Name text={displayName(f)} /></div>
      <div className="tip-row">
        <span className="mono">{formatBytes(f.size_bytes)}</span>
        <TierChip finding={f} />
        <span className={`status status-${f.status.toLowerCase()}`}>{f.status}</span>
        <span className="faint">{`idle ${idleText(f)}`}</span>
      </div>
      <div className="tip-reason"><CodeText text={reasonText(f)} /></div>
      {typeof redownload === "number" && redownload > 0 && (
        <div className="tip-reason">{`~${formatBytes(redownload)} download · ${downloadTime(redownload, mbps)} to get back`}</div>
      )}
      <div className="tip-hint">{cellHint(f, selected, keyboard)}</div>
    </div>
  );
}

export function GroupTip({ at, name, safe, allSelected, zoomable }: {
  at: At; name: string; safe: Finding[]; allSelected: boolean; zoomable: boolean;
}) {
  const bytes = safe.reduce((s, f) => s + f.size_bytes, 0);
  return (
    <div className="tip" role="tooltip" style={place(at)}>
      <div className="tip-name">{name}</div>
      <div className="tip-reason">
        {safe.length > 0
          ? `Click to ${allSelected ? "deselect" : "select"} ${countNoun(safe.length, "safe item")} · ${formatBytes(bytes)}`
          : "Nothing here is safe to reclaim; REVIEW items wait for you"}
      </div>
      {zoomable && <div className="tip-hint">Double-click to zoom in</div>}
    </div>
  );
}

export function DragTip({ at, count, bytes, removing }: { at: At; count: number; bytes: number; removing: boolean }) {
  return (
    <div className="tip tip-drag" style={place(at)}>
      <div className="tip-name">{`${removing ? "Deselect" : "Select"} ${countNoun(count, "item")}`}</div>
      <div className="tip-row mono">{`${formatBytes(bytes)} · only items that are safe to reclaim`}</div>
    </div>
  );
}
