// The slide's findings: the group rings, one cell per finding and the group
// labels. Each cell is its own memoised element whose props are plain values,
// so a click, a hover or a drag renders again only the cells whose look
// changed; the layer itself renders again only when the layout, the looks or
// the label size change.
import { memo, useMemo } from "react";
import type { Category } from "../backend/model";
import type { Zoom } from "../store/store";
import { formatBytes, isSelectable } from "../vocab/format";
import { tierClass } from "../vocab/labels";
import { fittedCellLabel, type SlideCell, type SlideGroup, type SlideLayout } from "./layout";

/** Below this radius a cell has no nucleus. */
const NUCLEUS_MIN_R = 7;

interface CellProps { c: SlideCell; cls: string; glow: string | undefined; label: string | null }

const Cell = memo(function Cell({ c, cls, glow, label }: CellProps) {
  const r = c.r;
  return (
    <g className={cls} data-id={c.id} style={{ transform: `translate(${c.x}px, ${c.y}px)` }}>
      <circle className="cell-body" style={{ r: `${r}px` }} filter={glow} />
      {r > NUCLEUS_MIN_R && (
        <circle className="cell-nucleus" style={{ r: `${0.3 * r}px`, cx: `${-0.22 * r}px`, cy: `${-0.18 * r}px` }} />
      )}
      {label !== null && <text className="cell-label" y={0.42 * r} textAnchor="middle">{label}</text>}
    </g>
  );
});

export interface CellLooks {
  selection: ReadonlySet<string>;
  hover: string | null;
  focus: Category | null;
  arriving: ReadonlySet<string>;
  marked: ReadonlySet<string>;
  removing: boolean;
}

/** A cell's classes: which never change for a finding, then its states. */
function baseClass(c: SlideCell): string {
  const f = c.f;
  return `cell t-${tierClass[f.tier] ?? "other"} s-${f.status.toLowerCase()}${isSelectable(f) ? " is-pickable" : ""}`;
}

export const SlideCells = memo(function SlideCells({ cells, looks, glowUrl, labelUnits }: {
  cells: readonly SlideCell[]; looks: CellLooks; glowUrl: string; labelUnits: number;
}) {
  const base = useMemo(() => cells.map(baseClass), [cells]);
  const labels = useMemo(() => cells.map((c) => fittedCellLabel(c.f, c.r, labelUnits)), [cells, labelUnits]);
  const { selection, hover, focus, arriving, marked, removing } = looks;
  return (
    <g className="cells" aria-hidden="true">
      {cells.map((c, i) => {
        const sel = selection.has(c.id);
        const hov = hover === c.id;
        let cls = base[i]!;
        if (sel) cls += " is-selected";
        if (hov) cls += " is-hover";
        if (focus && focus !== c.f.category) cls += " is-dim";
        if (arriving.has(c.id)) cls += " is-arriving";
        if (marked.has(c.id)) cls += removing ? " is-unmarked" : " is-marked";
        return <Cell key={c.id} c={c} cls={cls} glow={sel || hov ? glowUrl : undefined} label={labels[i]!} />;
      })}
    </g>
  );
});

export const GroupRings = memo(function GroupRings({ groups, focus }: { groups: readonly SlideGroup[]; focus: Category | null }) {
  return (
    <g className="groups" aria-hidden="true">
      {groups.map((g) => (
        <circle key={g.key} className={focus && focus !== g.category ? "group-ring is-dim" : "group-ring"} cx={g.x} cy={g.y} r={g.r + 4} />
      ))}
    </g>
  );
});

/** The groups that carry a label: large ones, and under a zoom only those
 *  with more than one cell (a lone cell's group is the cell itself). */
export function labelledGroups(layout: SlideLayout, zoom: Zoom | null, cellsByGroup: ReadonlyMap<string, readonly SlideCell[]>): SlideGroup[] {
  return layout.groups.filter((g) => g.r > 60 && (!zoom || (cellsByGroup.get(g.key)?.length ?? 0) > 1));
}

export const GroupLabels = memo(function GroupLabels({ groups, clickable, focus }: {
  groups: readonly SlideGroup[]; clickable: ReadonlySet<string>; focus: Category | null;
}) {
  return (
    <g className="group-labels" aria-hidden="true">
      {groups.map((g) => {
        const click = clickable.has(g.key);
        const cls = ["group-label", click && "is-clickable", focus && focus !== g.category && "is-dim"].filter(Boolean).join(" ");
        return (
          <text key={g.key} className={cls} data-key={g.key} x={g.x} y={Math.max(70, g.y - g.r - 2)} textAnchor="middle">
            {`${g.label} · ${formatBytes(g.bytes)}`}
          </text>
        );
      })}
    </g>
  );
});
