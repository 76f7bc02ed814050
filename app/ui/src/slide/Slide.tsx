// The slide: the last scan as a map of cells, one per finding, sized by disk
// space, coloured by safety tier and packed by group. This file puts the
// layers together and holds the state they share; the drawing, the pointer,
// the keyboard, the motion and the notes live beside it.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from "react";
import type { Finding } from "../backend/model";
import { store, useStore, type UiState, type UiStore } from "../store/store";
import { countNoun, isSelectable } from "../vocab/format";
import { categoryLabels } from "../vocab/labels";
import { isZoomable, viewToBox, zoomInto } from "./geometry";
import {
  CELL_LABEL_UNITS, CENTRE, FIELD_R, GROUP_LABEL_UNITS, VIEW, cachedSlideLayout, labelUnits, slideGroupKey, zoomKey,
  type SlideCell, type SlideGroup,
} from "./layout";
import { CANVAS_FROM, SlideCanvas } from "./SlideCanvas";
import { GroupLabels, GroupRings, SlideCells, labelledGroups, type CellLooks } from "./SlideCells";
import { SlideCrumbs } from "./SlideCrumbs";
import { SlideField, SlideGround, paintIds } from "./SlideField";
import { SlideGhosts } from "./SlideGhosts";
import { CellTip, DragTip, GroupTip } from "./SlideTips";
import { useKeyboard } from "./useKeyboard";
import { useLayoutMotion } from "./useLayoutMotion";
import { useMembraneMotion } from "./useMembraneMotion";
import { useReducedMotion } from "./useReducedMotion";
import { usePointer, type CellTipAt, type GroupTipAt } from "./usePointer";
import "./slide.css";

export interface SlideProps {
  findings: readonly Finding[];
  scanning: boolean;
  filling?: boolean;
  showActive?: boolean;
  from?: UiStore;
}

const KBD_RING = 7;
const NOTHING: readonly Finding[] = [];
const selectSelection = (s: UiState) => s.selection;
const selectHover = (s: UiState) => s.hover;
const selectFocus = (s: UiState) => s.focus;
const selectZoom = (s: UiState) => s.zoom;

/** Screen pixels per view unit, followed as the slide's box changes size. */
function usePixelsPerUnit(box: RefObject<HTMLDivElement | null>): number {
  const [px, setPx] = useState(0);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return undefined;
    const measure = () => setPx(el.getBoundingClientRect().width / VIEW);
    measure();
    if (typeof ResizeObserver !== "function") return undefined;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, [box]);
  return px;
}

export function Slide({ findings, scanning, filling = false, showActive = false, from = store }: SlideProps) {
  const selection = useStore(selectSelection, from);
  const hover = useStore(selectHover, from);
  const focus = useStore(selectFocus, from);
  const zoom = useStore(selectZoom, from);
  // The first frame draws the field at once and the cells right after it,
  // so packing and drawing a large scan never hold up the page's first
  // paint. (A deferred value would do it in a transition, which every
  // animation frame of the overview's figures would interrupt and restart.)
  const [drawn, setDrawn] = useState(false);
  useEffect(() => setDrawn(true), []);
  const shown = drawn ? findings : NOTHING;
  const layout = useMemo(() => cachedSlideLayout(shown, showActive, zoom), [shown, showActive, zoom]);
  const settling = !drawn;
  const zKey = zoomKey(zoom);
  const uid = useId().replace(/[^a-zA-Z0-9_-]/g, "");
  const { url } = paintIds(uid);

  const { ghosts, arriving, pulse } = useLayoutMotion(layout, zKey, filling);

  // ---- groups and cells ---------------------------------------------------
  const cellsByGroup = useMemo(() => {
    const m = new Map<string, SlideCell[]>();
    for (const c of layout.cells) {
      const k = slideGroupKey(c.f, zoom).key;
      const list = m.get(k);
      if (list) list.push(c);
      else m.set(k, [c]);
    }
    return m;
  }, [layout, zoom]);
  const lookup = useMemo(() => ({
    cells: new Map(layout.cells.map((c) => [c.id, c])),
    groups: new Map(layout.groups.map((g) => [g.key, g])),
  }), [layout]);
  const safeOf = useCallback((g: SlideGroup) => (cellsByGroup.get(g.key) ?? []).filter((c) => isSelectable(c.f)), [cellsByGroup]);
  const clickable = useMemo(() => new Set(layout.groups.filter((g) => safeOf(g).length > 0).map((g) => g.key)), [layout, safeOf]);
  const labelled = useMemo(() => labelledGroups(layout, zoom, cellsByGroup), [layout, zoom, cellsByGroup]);
  const groupOf = (c: SlideCell) => lookup.groups.get(slideGroupKey(c.f, zoom).key) ?? null;

  const toggleGroup = (g: SlideGroup) => {
    const ids = safeOf(g).map((c) => c.id);
    if (ids.length === 0) return;
    const all = ids.every((id) => from.get().selection.has(id));
    from.setSelection(ids, !all);
  };
  const zoomTo = (g: SlideGroup): boolean => {
    const z = zoomInto(from.get().zoom, g);
    if (!z) return false;
    from.setZoom(z);
    return true;
  };

  // ---- interaction ----------------------------------------------------------
  const box = useRef<HTMLDivElement>(null);
  const svg = useRef<SVGSVGElement>(null);
  const glowCanvas = useRef<HTMLCanvasElement>(null);
  const [cellTip, setCellTip] = useState<CellTipAt | null>(null);
  const [groupTip, setGroupTip] = useState<GroupTipAt | null>(null);
  useEffect(() => { setCellTip(null); setGroupTip(null); }, [zKey]);

  const keys = useKeyboard({
    from, layout, zoom, box, cellsByGroup, cellTipOpen: cellTip !== null, setCellTip, setGroupTip, zoomTo, groupOf,
  });
  const { marquee, marked, handlers } = usePointer({
    from, layout, lookup, svg, box, keyboard: keys.kbdMode, setCellTip, setGroupTip, toggleGroup, zoomTo, groupOf,
  });

  const reduced = useReducedMotion();
  const membrane = useMembraneMotion(scanning, reduced);

  // ---- drawing --------------------------------------------------------------
  const px = usePixelsPerUnit(box);
  const cellUnits = labelUnits(CELL_LABEL_UNITS, px);
  const sizes = useMemo(() => ({
    "--cell-label": `${cellUnits}px`, "--group-label": `${labelUnits(GROUP_LABEL_UNITS, px)}px`,
  } as CSSProperties), [cellUnits, px]);
  const looks: CellLooks = useMemo(
    () => ({ selection, hover, focus, arriving, marked, removing: marquee?.removing ?? false }),
    [selection, hover, focus, arriving, marked, marquee?.removing],
  );

  const n = layout.cells.length;
  const current = keys.current;
  const tipCell = cellTip && !marquee ? (lookup.cells.get(cellTip.id) ?? null) : null;
  const tipGroup = groupTip && !marquee ? (lookup.groups.get(groupTip.key) ?? null) : null;
  const dragTip = marquee ? (() => {
    const cells = layout.cells.filter((c) => marked.has(c.id));
    const at = viewToBox(box.current, { x: Math.max(marquee.x0, marquee.x1), y: Math.max(marquee.y0, marquee.y1) });
    return { at, count: cells.length, bytes: cells.reduce((s, c) => s + c.f.size_bytes, 0) };
  })() : null;

  const boxClass = ["slide", scanning && "is-scanning", filling && "is-filling", keys.kbdMode && "is-keyboard"].filter(Boolean).join(" ");
  return (
    <div
      ref={box} className={boxClass} tabIndex={0} role="group" aria-roledescription="slide"
      aria-label={`The slide: ${countNoun(n, "item")} sized by disk space and colored by safety tier. Arrow keys move between items, Enter selects, Space shows details, Tab moves between groups, plus and minus zoom.`}
      onKeyDown={(e) => { membrane.stir(); keys.onKeyDown(e); }}
      onFocus={keys.onFocus}
      onBlur={(e) => {
        if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
        membrane.settle();
        keys.endKeyboard();
      }}
      onPointerDown={() => { if (keys.kbdMode) keys.endKeyboard(); }}
      onPointerMove={membrane.pointerAt}
      onPointerLeave={() => {
        membrane.settle();
        if (!keys.kbdMode) { setCellTip(null); setGroupTip(null); from.set({ hover: null }); }
      }}
    >
      <svg
        ref={svg} viewBox={`0 0 ${VIEW} ${VIEW}`} role="img" className={marquee ? "is-dragging" : undefined} style={sizes}
        aria-label={`${countNoun(n, "item")} on the slide, sized by disk space and colored by safety tier`}
        {...handlers}
      >
        <SlideField uid={uid} scanning={scanning} pulse={pulse} morphing={membrane.running} pxPerUnit={px} glowCanvas={glowCanvas} />
        <GroupRings groups={layout.groups} focus={focus} />
        {layout.cells.length >= CANVAS_FROM
          ? <SlideCanvas cells={layout.cells} looks={looks} pxPerUnit={px} labelUnits={cellUnits} reduced={reduced} />
          : <SlideCells cells={layout.cells} looks={looks} glowUrl={url("glow")} labelUnits={cellUnits} />}
        <GroupLabels groups={labelled} clickable={clickable} focus={focus} />
        <SlideGhosts ghosts={ghosts} glowUrl={url("glow")} />
        <circle className="vignette" cx={CENTRE} cy={CENTRE} r={FIELD_R} fill={url("vignette")} />
        {keys.kbdMode && current && (
          <circle key={current.id} className="kbd-ring" cx={current.x} cy={current.y} r={current.r + KBD_RING} aria-hidden="true" />
        )}
        {marquee && (
          <rect
            className={marquee.removing ? "marquee is-remove" : "marquee"} aria-hidden="true"
            x={Math.min(marquee.x0, marquee.x1)} y={Math.min(marquee.y0, marquee.y1)}
            width={Math.abs(marquee.x1 - marquee.x0)} height={Math.abs(marquee.y1 - marquee.y0)}
          />
        )}
      </svg>
      <SlideGround uid={uid} />
      <canvas ref={glowCanvas} className="membrane-glow-canvas" aria-hidden="true" />

      {n === 0 && !scanning && !settling && <div className="slide-note">Nothing dormant on the slide.</div>}
      {zoom && <SlideCrumbs zoom={zoom} from={from} />}
      {tipCell && cellTip && (
        <CellTip at={cellTip.at} f={tipCell.f} selected={selection.has(tipCell.id)} keyboard={keys.kbdMode} mbps={from.connectionMbps()} />
      )}
      {tipGroup && groupTip && (
        <GroupTip
          at={groupTip.at} name={zoom?.category === "artifacts" ? tipGroup.label : (categoryLabels[tipGroup.category] ?? tipGroup.label)}
          safe={safeOf(tipGroup).map((c) => c.f)} allSelected={safeOf(tipGroup).every((c) => selection.has(c.id))}
          zoomable={isZoomable(zoom)}
        />
      )}
      {dragTip && marquee && <DragTip at={dragTip.at} count={dragTip.count} bytes={dragTip.bytes} removing={marquee.removing} />}
      <div className="sr-only" aria-live="polite" aria-atomic="true">{keys.live}</div>
    </div>
  );
}
