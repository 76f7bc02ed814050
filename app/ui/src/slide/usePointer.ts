// The slide under the pointer: hover and tooltips, clicks and double-clicks
// on cells, group labels and the field, and the drag rectangle. One set of
// handlers on the drawing finds what is under the pointer from the element
// it hit, so no cell carries handlers of its own.
import { useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import type { UiStore } from "../store/store";
import { isSelectable } from "../vocab/format";
import { DRAG_MIN, groupAt, inBox, toView, type Point } from "./geometry";
import { cellAt } from "./SlideCanvas";
import type { SlideCell, SlideGroup, SlideLayout } from "./layout";

export interface Marquee { x0: number; y0: number; x1: number; y1: number; removing: boolean }
export interface CellTipAt { at: Point; id: string }
export interface GroupTipAt { at: Point; key: string }

export interface PointerTarget {
  cells: ReadonlyMap<string, SlideCell>;
  groups: ReadonlyMap<string, SlideGroup>;
}

type Hit = { kind: "cell"; cell: SlideCell } | { kind: "label"; group: SlideGroup } | { kind: "field" };

/** What a pointer event landed on: a cell, a group label that takes the
 *  pointer, or the field (anything else on the drawing). */
export function hitOf(target: EventTarget | null, at: PointerTarget): Hit {
  const el = target as Element | null;
  const cell = el?.closest?.(".cell");
  const id = cell?.getAttribute("data-id");
  const c = id != null ? at.cells.get(id) : undefined;
  if (c) return { kind: "cell", cell: c };
  const label = el?.closest?.(".group-label.is-clickable");
  const key = label?.getAttribute("data-key");
  const g = key != null ? at.groups.get(key) : undefined;
  if (g) return { kind: "label", group: g };
  return { kind: "field" };
}

export interface PointerDeps {
  from: UiStore;
  layout: SlideLayout;
  lookup: PointerTarget;
  svg: RefObject<SVGSVGElement | null>;
  box: RefObject<HTMLDivElement | null>;
  keyboard: boolean;
  setCellTip: (t: CellTipAt | null) => void;
  setGroupTip: (t: GroupTipAt | null) => void;
  toggleGroup: (g: SlideGroup) => void;
  zoomTo: (g: SlideGroup) => boolean;
  groupOf: (c: SlideCell) => SlideGroup | null;
}

export function usePointer(d: PointerDeps) {
  const { from, layout, lookup, svg, box, setCellTip, setGroupTip } = d;
  const drag = useRef<{ start: Point; moved: boolean; removing: boolean } | null>(null);
  const [marquee, setMarquee] = useState<Marquee | null>(null);

  const marked = useMemo(() => {
    if (!marquee) return new Set<string>();
    const x0 = Math.min(marquee.x0, marquee.x1), x1 = Math.max(marquee.x0, marquee.x1);
    const y0 = Math.min(marquee.y0, marquee.y1), y1 = Math.max(marquee.y0, marquee.y1);
    return new Set(layout.cells.filter((c) => isSelectable(c.f) && c.x >= x0 && c.x <= x1 && c.y >= y0 && c.y <= y1).map((c) => c.id));
  }, [marquee, layout]);

  const hover = (id: string | null) => { if (from.get().hover !== id) from.set({ hover: id }); };
  /** What the pointer is on; on the canvas of a large map, by geometry. */
  const hitAt = (e: { target: EventTarget | null; clientX: number; clientY: number }): Hit => {
    const el = e.target as HTMLElement | null;
    if (!el?.classList?.contains("cells-canvas")) return hitOf(e.target, lookup);
    const c = cellAt(layout.cells, toView(svg.current, e));
    const pick = c !== null && isSelectable(c.f);
    if (el.style.cursor !== (pick ? "pointer" : "")) el.style.cursor = pick ? "pointer" : "";
    return c ? { kind: "cell", cell: c } : { kind: "field" };
  };

  const onPointerDown = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || hitAt(e).kind !== "field") return;
    drag.current = { start: toView(svg.current, e), moved: false, removing: e.altKey };
    try { e.currentTarget.setPointerCapture(e.pointerId); } catch { /* a synthetic pointer can't be captured */ }
  };

  const onPointerMove = (e: ReactPointerEvent<SVGSVGElement>) => {
    const dr = drag.current;
    if (dr) {
      const p = toView(svg.current, e);
      if (!dr.moved && Math.hypot(p.x - dr.start.x, p.y - dr.start.y) < DRAG_MIN) return;
      dr.moved = true;
      setMarquee({ x0: dr.start.x, y0: dr.start.y, x1: p.x, y1: p.y, removing: dr.removing });
      setCellTip(null);
      setGroupTip(null);
      return;
    }
    const hit = hitAt(e);
    if (hit.kind === "cell") {
      setCellTip({ at: inBox(box.current, e), id: hit.cell.id });
      setGroupTip(null);
      hover(hit.cell.id);
    } else if (hit.kind === "label") {
      setGroupTip({ at: inBox(box.current, e), key: hit.group.key });
      setCellTip(null);
      hover(null);
    } else if (!d.keyboard) {
      // Off every cell, nothing is hovered any more: no tip, no glow.
      setCellTip(null);
      setGroupTip(null);
      hover(null);
    }
  };

  const onPointerUp = (e: ReactPointerEvent<SVGSVGElement>) => {
    const dr = drag.current;
    if (!dr) return;
    drag.current = null;
    if (dr.moved) {
      if (marked.size > 0) from.setSelection(marked, !dr.removing);
    } else {
      const g = groupAt(layout.groups, toView(svg.current, e));
      if (g) d.toggleGroup(g);
    }
    setMarquee(null);
  };

  const onPointerCancel = () => {
    drag.current = null;
    setMarquee(null);
  };

  const onClick = (e: ReactMouseEvent<SVGSVGElement>) => {
    const hit = hitAt(e);
    if (hit.kind === "cell") {
      if (isSelectable(hit.cell.f)) from.toggleSelection(hit.cell.id);
    } else if (hit.kind === "label") {
      d.toggleGroup(hit.group);
    }
  };

  const onDoubleClick = (e: ReactMouseEvent<SVGSVGElement>) => {
    const hit = hitAt(e);
    if (hit.kind === "cell") {
      const g = d.groupOf(hit.cell);
      if (g && d.zoomTo(g)) return;
      from.setQuickLook(hit.cell.id);
    } else if (hit.kind === "label") {
      d.zoomTo(hit.group);
    } else {
      const g = groupAt(layout.groups, toView(svg.current, e));
      if (g) d.zoomTo(g);
    }
  };

  return {
    marquee, marked,
    handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onClick, onDoubleClick },
  };
}
