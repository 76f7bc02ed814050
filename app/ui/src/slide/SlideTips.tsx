// The slide's floating notes: a cell's details, a group's offer, and the
// drag rectangle's count.
import { useLayoutEffect, useRef, type ReactNode } from "react";
import type { Finding } from "../backend/model";
import { CodeText } from "../components/CodeText";
import { Name } from "../components/Name";
import { TierChip } from "../components/TierChip";
import { reasonText } from "../components/findingText";
import { countNoun, displayName, downloadTime, formatBytes, idleText, isSelectable } from "../vocab/format";

interface At { x: number; y: number }

const OFFSET = 14;
/** Room kept between a note and the dock or the window's bottom edge. */
const CLEARANCE = 8;

/** The lowest a note may reach, in window pixels: the window's bottom or,
 *  where the dock floats under the note's columns, the dock's top. */
export function noteFloor(note: { left: number; right: number }, windowHeight: number, dock: DOMRect | null): number {
  const overDock = dock && dock.height > 0 && note.right > dock.left && note.left < dock.right;
  return (overDock ? Math.min(windowHeight, dock.top) : windowHeight) - CLEARANCE;
}

/** A note 14 px right of and below its anchor; one that would reach under
 *  the dock (which floats above it) or out of the window sits above its
 *  anchor instead. */
function Note({ at, className, role, children }: { at: At; className: string; role?: string; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    const host = el?.offsetParent?.getBoundingClientRect();
    if (!el || !host) return;
    // From the note's size and its anchor only: its own place may still be
    // on its way (every change transitions, briefly, under reduced motion).
    const left = host.left + at.x + OFFSET;
    const bottom = host.top + at.y + OFFSET + el.offsetHeight;
    const floor = noteFloor({ left, right: left + el.offsetWidth }, window.innerHeight, document.querySelector(".dock")?.getBoundingClientRect() ?? null);
    el.style.top = `${bottom > floor ? at.y - OFFSET - el.offsetHeight : at.y + OFFSET}px`;
  });
  // The layout effect alone sets `top`, so a render never puts back the
  // place below the anchor after the note was moved above it.
  return <div ref={ref} className={className} role={role} style={{ left: `${at.x + OFFSET}px` }}>{children}</div>;
}

export function cellHint(f: Finding, selected: boolean, keyboard: boolean): string {
  if (!isSelectable(f)) return "Space for details";
  const verb = keyboard ? "Enter" : "Click";
  return `${verb} to ${selected ? "deselect" : "select"} · Space for details`;
}

export function CellTip({ at, f, selected, keyboard, mbps }: { at: At; f: Finding; selected: boolean; keyboard: boolean; mbps: number }) {
  const redownload = f.details?.["redownload_bytes"];
  return (
    <Note at={at} className="tip" role="tooltip">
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
    </Note>
  );
}

export function GroupTip({ at, name, safe, allSelected, zoomable }: {
  at: At; name: string; safe: Finding[]; allSelected: boolean; zoomable: boolean;
}) {
  const bytes = safe.reduce((s, f) => s + f.size_bytes, 0);
  return (
    <Note at={at} className="tip" role="tooltip">
      <div className="tip-name"><Name text={name} /></div>
      <div className="tip-reason">
        {safe.length > 0
          ? `Click to ${allSelected ? "deselect" : "select"} ${countNoun(safe.length, "safe item")} · ${formatBytes(bytes)}`
          : "Nothing here is safe to reclaim; REVIEW items wait for you"}
      </div>
      {zoomable && <div className="tip-hint">Double-click to zoom in</div>}
    </Note>
  );
}

export function DragTip({ at, count, bytes, removing }: { at: At; count: number; bytes: number; removing: boolean }) {
  return (
    <Note at={at} className="tip tip-drag">
      <div className="tip-name">{`${removing ? "Deselect" : "Select"} ${countNoun(count, "item")}`}</div>
      <div className="tip-row mono">{`${formatBytes(bytes)} · only items that are safe to reclaim`}</div>
    </Note>
  );
}
