// The slide: the last scan as a map of cells, one per finding, sized by disk
// space, coloured by safety tier and packed by group. It draws the layout,
// animates what arrives and leaves, and turns clicks, drags and keys into
// selection, zoom and Quick look through the store.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import type {
  FocusEvent as ReactFocusEvent, KeyboardEvent as ReactKeyboardEvent, MouseEvent as ReactMouseEvent,
  PointerEvent as ReactPointerEvent,
} from "react";
import type { Finding } from "../backend/model";
import { store, useStore, type UiStore, type Zoom } from "../store/store";
import { countNoun, displayName, formatBytes, isSelectable } from "../vocab/format";
import { categoryLabels, tierClass } from "../vocab/labels";
import { reasonText } from "../components/findingText";
import { GRAIN } from "./grain";
import {
  CENTRE, FIELD_R, cellLabel, largestCell, slideGroupKey, slideLayout, zoomKey,
  type SlideCell, type SlideGroup,
} from "./layout";
import { MEMBRANE_OUTLINES } from "./membrane";
import { ARRIVE_MS, LOUD_GHOST_MS, QUIET_GHOST_MS, ghostDelayMs, layoutChange, type LayoutFrame } from "./motion";
import { describeCell, nearestCellInDirection, type Direction } from "./navigate";
import { CellTip, DragTip, GroupTip } from "./SlideTips";
import "./slide.css";

export interface SlideProps {
  findings: readonly Finding[];
  scanning: boolean;
  filling?: boolean;
  showActive?: boolean;
  from?: UiStore;
}

const DRAG_MIN = 6;
const GROUP_HIT = 4;
const KBD_RING = 7;
const PARTICLES = 7;
const SWEEP_END = -0.55;
const SWEEP_PATH = `M${CENTRE},${CENTRE} L${CENTRE + FIELD_R},${CENTRE} A${FIELD_R},${FIELD_R} 0 0 0 `
  + `${(CENTRE + FIELD_R * Math.cos(SWEEP_END)).toFixed(1)},${(CENTRE + FIELD_R * Math.sin(SWEEP_END)).toFixed(1)} Z`;
const MORPH = [...MEMBRANE_OUTLINES, MEMBRANE_OUTLINES[0]].join(";");
const ARROWS: Record<string, Direction> = { ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right" };

interface GhostBatch { id: number; born: number; quiet: boolean; cells: SlideCell[] }
interface Point { x: number; y: number }
interface Marquee { x0: number; y0: number; x1: number; y1: number; removing: boolean }

export function isZoomable(zoom: Zoom | null): boolean {
  return !zoom || (zoom.category === "artifacts" && zoom.project === undefined);
}

export function zoomInto(zoom: Zoom | null, g: SlideGroup): Zoom | null {
  if (!isZoomable(zoom)) return null;
  return zoom ? { category: zoom.category, project: g.key } : { category: g.category };
}

function groupAt(groups: readonly SlideGroup[], p: Point): SlideGroup | null {
  return groups.find((g) => Math.hypot(g.x - p.x, g.y - p.y) <= g.r + GROUP_HIT) ?? null;
}

export function Slide({ findings, scanning, filling = false, showActive = false, from = store }: SlideProps) {
  const selection = useStore((s) => s.selection, from);
  const hover = useStore((s) => s.hover, from);
  const focus = useStore((s) => s.focus, from);
  const zoom = useStore((s) => s.zoom, from);
  const layout = useMemo(() => slideLayout(findings, showActive, zoom), [findings, showActive, zoom]);
  const zKey = zoomKey(zoom);
  const uid = useId().replace(/[^a-zA-Z0-9_-]/g, "");
  const ref = (name: string) => `sv${uid}-${name}`;
  const url = (name: string) => `url(#${ref(name)})`;

  // ---- arrivals and departures -------------------------------------------
  const [ghosts, setGhosts] = useState<GhostBatch[]>([]);
  const [arriving, setArriving] = useState<ReadonlySet<string>>(new Set());
  const [pulse, setPulse] = useState(0);
  const prev = useRef<LayoutFrame | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const batchId = useRef(0);
  const later = useCallback((ms: number, fn: () => void) => {
    const t = setTimeout(() => { timers.current.delete(t); fn(); }, ms);
    timers.current.add(t);
  }, []);
  useEffect(() => () => { for (const t of timers.current) clearTimeout(t); }, []);

  useLayoutEffect(() => {
    const next: LayoutFrame = { zoomKey: zKey, cells: layout.cells };
    const change = layoutChange(prev.current, next, filling);
    prev.current = next;
    if (change.ghosts.length > 0) {
      const batch: GhostBatch = { id: ++batchId.current, born: Date.now(), quiet: change.quiet, cells: change.ghosts };
      setGhosts((gs) => [...gs, batch]);
      later(change.quiet ? QUIET_GHOST_MS : LOUD_GHOST_MS, () => setGhosts((gs) => gs.filter((b) => b.id !== batch.id)));
    }
    if (change.arriving.length > 0) {
      setArriving(new Set(change.arriving));
      later(ARRIVE_MS, () => setArriving(new Set()));
    }
    if (change.pulse) setPulse((p) => p + 1);
    // Only a new layout animates; `filling` is read as it stands then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [layout]);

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
  const groupOf = (c: SlideCell) => layout.groups.find((g) => g.key === slideGroupKey(c.f, zoom).key) ?? null;
  const safeOf = (g: SlideGroup) => (cellsByGroup.get(g.key) ?? []).filter((c) => isSelectable(c.f));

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

  // ---- interaction state --------------------------------------------------
  const box = useRef<HTMLDivElement>(null);
  const svg = useRef<SVGSVGElement>(null);
  const drag = useRef<{ start: Point; moved: boolean; removing: boolean } | null>(null);
  const [marquee, setMarquee] = useState<Marquee | null>(null);
  const [cellTip, setCellTip] = useState<{ at: Point; id: string } | null>(null);
  const [groupTip, setGroupTip] = useState<{ at: Point; key: string } | null>(null);
  const [kbdCell, setKbdCell] = useState<string | null>(null);
  const [kbdMode, setKbdMode] = useState(false);
  const [live, setLive] = useState("");

  const current = kbdCell === null ? null : (layout.cells.find((c) => c.id === kbdCell) ?? null);

  useEffect(() => { setCellTip(null); setGroupTip(null); }, [zKey]);

  const toView = (e: { clientX: number; clientY: number }): Point => {
    const m = svg.current?.getScreenCTM?.();
    if (!m) return { x: 0, y: 0 };
    const p = new DOMPoint(e.clientX, e.clientY).matrixTransform(m.inverse());
    return { x: p.x, y: p.y };
  };
  const inBox = (e: { clientX: number; clientY: number }): Point => {
    const r = box.current?.getBoundingClientRect();
    return r ? { x: e.clientX - r.left, y: e.clientY - r.top } : { x: 0, y: 0 };
  };
  const viewToBox = (p: Point): Point => {
    const r = box.current?.getBoundingClientRect();
    return r ? { x: (p.x / 1000) * r.width, y: (p.y / 1000) * r.height } : { x: 0, y: 0 };
  };

  const marked = useMemo(() => {
    if (!marquee) return new Set<string>();
    const x0 = Math.min(marquee.x0, marquee.x1), x1 = Math.max(marquee.x0, marquee.x1);
    const y0 = Math.min(marquee.y0, marquee.y1), y1 = Math.max(marquee.y0, marquee.y1);
    return new Set(layout.cells.filter((c) => isSelectable(c.f) && c.x >= x0 && c.x <= x1 && c.y >= y0 && c.y <= y1).map((c) => c.id));
  }, [marquee, layout]);

  const onBackground = (target: EventTarget | null) => {
    const el = target as Element | null;
    return !el?.closest?.(".cell, .group-label.is-clickable");
  };

  const onPointerDown = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || !onBackground(e.target)) return;
    drag.current = { start: toView(e), moved: false, removing: e.altKey };
    try { e.currentTarget.setPointerCapture(e.pointerId); } catch { /* a synthetic pointer can't be captured */ }
  };
  const onPointerMove = (e: ReactPointerEvent<SVGSVGElement>) => {
    const d = drag.current;
    if (!d) return;
    const p = toView(e);
    if (!d.moved && Math.hypot(p.x - d.start.x, p.y - d.start.y) < DRAG_MIN) return;
    d.moved = true;
    setMarquee({ x0: d.start.x, y0: d.start.y, x1: p.x, y1: p.y, removing: d.removing });
    setCellTip(null);
    setGroupTip(null);
  };
  const onPointerUp = (e: ReactPointerEvent<SVGSVGElement>) => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    if (d.moved) {
      if (marked.size > 0) from.setSelection(marked, !d.removing);
    } else {
      const g = groupAt(layout.groups, toView(e));
      if (g) toggleGroup(g);
    }
    setMarquee(null);
  };
  const onPointerCancel = () => {
    drag.current = null;
    setMarquee(null);
  };
  const onDoubleClick = (e: ReactMouseEvent<SVGSVGElement>) => {
    if (!onBackground(e.target)) return;
    const g = groupAt(layout.groups, toView(e));
    if (g) zoomTo(g);
  };

  const onCellMove = (c: SlideCell, e: ReactPointerEvent) => {
    if (drag.current?.moved) return;
    setCellTip({ at: inBox(e), id: c.id });
    setGroupTip(null);
    if (from.get().hover !== c.id) from.set({ hover: c.id });
  };
  const onCellClick = (c: SlideCell) => {
    if (isSelectable(c.f)) from.toggleSelection(c.id);
  };
  const onCellDoubleClick = (c: SlideCell) => {
    const g = groupOf(c);
    if (g && zoomTo(g)) return;
    from.setQuickLook(c.id);
  };

  // ---- keyboard -------------------------------------------------------------
  const describe = (c: SlideCell) => describeCell(c.f, from.get().selection.has(c.id));
  const makeCurrent = (c: SlideCell, say?: string) => {
    setKbdCell(c.id);
    setKbdMode(true);
    from.set({ hover: c.id });
    setCellTip({ at: viewToBox({ x: c.x, y: c.y + 0.6 * c.r }), id: c.id });
    setGroupTip(null);
    setLive(say ?? describe(c));
  };
  const onFocus = (e: ReactFocusEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || current) return;
    let visible = false;
    try { visible = e.currentTarget.matches(":focus-visible"); } catch { visible = false; }
    if (!visible) return;
    const big = largestCell(layout.cells);
    if (big) makeCurrent(big);
  };
  const endKeyboard = () => {
    setKbdMode(false);
    setCellTip(null);
  };
  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.metaKey || e.ctrlKey || e.altKey) return;
    const dir = ARROWS[e.key];
    if (dir) {
      e.preventDefault();
      if (!current) {
        const big = largestCell(layout.cells);
        if (big) makeCurrent(big);
        return;
      }
      const next = nearestCellInDirection(layout.cells, current, dir);
      if (next) makeCurrent(next);
      else setLive(`${describe(current)}. Nothing further ${dir}.`);
      return;
    }
    switch (e.key) {
      case "Enter": {
        if (!current) return;
        e.preventDefault();
        const f = current.f;
        if (isSelectable(f)) {
          const was = from.get().selection.has(f.id);
          from.toggleSelection(f.id);
          setLive(`${was ? "Deselected" : "Selected"} ${displayName(f)}, ${formatBytes(f.size_bytes)}`);
        } else {
          setLive(`${displayName(f)} can't be selected: ${reasonText(f)}`);
        }
        return;
      }
      case " ":
        if (!current) return;
        e.preventDefault();
        e.stopPropagation();
        from.setQuickLook(current.id);
        return;
      case "+":
      case "=": {
        e.preventDefault();
        const g = current ? groupOf(current) : null;
        if (g && zoomTo(g)) setLive(`Zoomed into ${g.label}`);
        return;
      }
      case "-":
        e.preventDefault();
        from.zoomOut();
        return;
      case "Tab": {
        const gs = layout.groups;
        if (gs.length === 0) return;
        const at = current ? gs.findIndex((g) => g.key === groupOf(current)?.key) : -1;
        const target = current ? at + (e.shiftKey ? -1 : 1) : (e.shiftKey ? gs.length - 1 : 0);
        if (target < 0 || target >= gs.length) return;
        const g = gs[target]!;
        const big = largestCell(cellsByGroup.get(g.key) ?? []);
        if (!big) return;
        e.preventDefault();
        const name = zoom ? g.label : (categoryLabels[g.category] ?? g.label);
        makeCurrent(big, `${name}, ${formatBytes(g.bytes)}. ${describe(big)}`);
        return;
      }
      case "Escape":
        if (!cellTip) return;
        e.preventDefault();
        e.stopPropagation();
        setCellTip(null);
        return;
      default:
    }
  };

  // ---- drawing --------------------------------------------------------------
  const n = layout.cells.length;
  const tipCell = cellTip && !marquee ? (layout.cells.find((c) => c.id === cellTip.id) ?? null) : null;
  const tipGroup = groupTip && !marquee ? (layout.groups.find((g) => g.key === groupTip.key) ?? null) : null;
  const ghostDrawn = ghosts.flatMap((b) => b.cells.map((c, i) => ({ b, c, i })));
  const dragTip = marquee ? (() => {
    const cells = layout.cells.filter((c) => marked.has(c.id));
    return { at: viewToBox({ x: Math.max(marquee.x0, marquee.x1), y: Math.max(marquee.y0, marquee.y1) }), count: cells.length, bytes: cells.reduce((s, c) => s + c.f.size_bytes, 0) };
  })() : null;

  const boxClass = ["slide", scanning && "is-scanning", filling && "is-filling", kbdMode && "is-keyboard"].filter(Boolean).join(" ");
  return (
    <div
      ref={box} className={boxClass} tabIndex={0} role="group" aria-roledescription="slide"
      aria-label={`The slide: ${countNoun(n, "item")} sized by disk space and colored by safety tier. Arrow keys move between items, Enter selects, Space shows details, Tab moves between groups, plus and minus zoom.`}
      onKeyDown={onKeyDown} onFocus={onFocus}
      onBlur={(e) => { if (!e.currentTarget.contains(e.relatedTarget as Node | null)) endKeyboard(); }}
      onPointerDown={() => { if (kbdMode) endKeyboard(); }}
      onPointerLeave={() => { if (!kbdMode) { setCellTip(null); setGroupTip(null); from.set({ hover: null }); } }}
    >
      <svg
        ref={svg} viewBox="0 0 1000 1000" role="img" className={marquee ? "is-dragging" : undefined}
        aria-label={`${n} items on the slide, sized by disk space and colored by safety tier`}
        onPointerDown={onPointerDown} onPointerMove={onPointerMove} onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel} onDoubleClick={onDoubleClick}
      >
        <defs>
          <radialGradient id={ref("field")} cx="50%" cy="46%" r="54%">
            <stop offset="0%" className="stop-centre" />
            <stop offset="72%" className="stop-deep" />
            <stop offset="100%" className="stop-deep" />
          </radialGradient>
          <radialGradient id={ref("vignette")} cx="50%" cy="50%" r="50%">
            <stop offset="80%" className="stop-clear" />
            <stop offset="100%" className="stop-vignette" />
          </radialGradient>
          <linearGradient id={ref("sweep")} x1="0" y1="0" x2="1" y2="0">
            <stop offset="0%" className="stop-sweep-a" />
            <stop offset="100%" className="stop-sweep-b" />
          </linearGradient>
          <clipPath id={ref("fieldClip")}><circle cx={CENTRE} cy={CENTRE} r={FIELD_R} /></clipPath>
          <filter id={ref("membraneGlow")} x="-20%" y="-20%" width="140%" height="140%">
            <feGaussianBlur stdDeviation="10" />
          </filter>
          <filter id={ref("glow")} x="-60%" y="-60%" width="220%" height="220%">
            <feGaussianBlur in="SourceGraphic" stdDeviation="7" result="blur" />
            <feMerge><feMergeNode in="blur" /><feMergeNode in="SourceGraphic" /></feMerge>
          </filter>
        </defs>

        <circle className="field" cx={CENTRE} cy={CENTRE} r={FIELD_R} fill={url("field")} />
        <g className="grain" clipPath={url("fieldClip")} aria-hidden="true">
          {GRAIN.map((d, i) => <circle key={i} cx={d.cx} cy={d.cy} r={d.r} opacity={d.opacity} />)}
        </g>
        <g key={pulse} className={pulse > 0 ? "membrane is-pulsing" : "membrane"} aria-hidden="true">
          <path className="membrane-glow" d={MEMBRANE_OUTLINES[0]} filter={url("membraneGlow")}>
            <animate attributeName="d" dur="22s" repeatCount="indefinite" values={MORPH} />
          </path>
          <path className="membrane-line" d={MEMBRANE_OUTLINES[0]}>
            <animate attributeName="d" dur="22s" repeatCount="indefinite" values={MORPH} />
          </path>
        </g>
        {scanning && (
          <g clipPath={url("fieldClip")} aria-hidden="true">
            <path className="sweep" d={SWEEP_PATH} fill={url("sweep")} />
          </g>
        )}

        <g className="groups" aria-hidden="true">
          {layout.groups.map((g) => (
            <circle key={g.key} className={focus && focus !== g.category ? "group-ring is-dim" : "group-ring"} cx={g.x} cy={g.y} r={g.r + 4} />
          ))}
        </g>

        <g className="cells" aria-hidden="true">
          {layout.cells.map((c) => {
            const f = c.f;
            const sel = selection.has(c.id);
            const hov = hover === c.id;
            const pick = isSelectable(f);
            const cls = [
              "cell", `t-${tierClass[f.tier] ?? "other"}`, `s-${f.status.toLowerCase()}`,
              sel && "is-selected", hov && "is-hover", focus && focus !== f.category && "is-dim",
              arriving.has(c.id) && "is-arriving",
              marked.has(c.id) && (marquee?.removing ? "is-unmarked" : "is-marked"),
              pick && "is-pickable",
            ].filter(Boolean).join(" ");
            return (
              <g
                key={c.id} className={cls} style={{ transform: `translate(${c.x}px, ${c.y}px)` }}
                onPointerMove={(e) => onCellMove(c, e)} onClick={() => onCellClick(c)}
                onDoubleClick={() => onCellDoubleClick(c)}
              >
                <circle className="cell-body" style={{ r: `${c.r}px` }} filter={sel || hov ? url("glow") : undefined} />
                {c.r > 7 && (
                  <circle className="cell-nucleus" style={{ r: `${0.3 * c.r}px`, cx: `${-0.22 * c.r}px`, cy: `${-0.18 * c.r}px` }} />
                )}
                {c.r > 30 && <text className="cell-label" y={0.42 * c.r} textAnchor="middle">{cellLabel(f, c.r)}</text>}
              </g>
            );
          })}
        </g>

        <g className="group-labels" aria-hidden="true">
          {layout.groups.filter((g) => g.r > 60 && (!zoom || (cellsByGroup.get(g.key)?.length ?? 0) > 1)).map((g) => {
            const clickable = safeOf(g).length > 0;
            const cls = ["group-label", clickable && "is-clickable", focus && focus !== g.category && "is-dim"].filter(Boolean).join(" ");
            return (
              <text
                key={g.key} className={cls} x={g.x} y={Math.max(70, g.y - g.r - 2)} textAnchor="middle"
                onClick={clickable ? () => toggleGroup(g) : undefined}
                onDoubleClick={clickable ? (e) => { e.stopPropagation(); zoomTo(g); } : undefined}
                onPointerMove={clickable ? (e) => { setGroupTip({ at: inBox(e), key: g.key }); setCellTip(null); } : undefined}
                onPointerLeave={clickable ? () => setGroupTip(null) : undefined}
              >{`${g.label} · ${formatBytes(g.bytes)}`}</text>
            );
          })}
        </g>

        <g className="ghosts" aria-hidden="true">
          {ghostDrawn.map(({ b, c, i }) => (
            <g key={`${b.id}:${c.id}`} className={`ghost t-${tierClass[c.f.tier] ?? "other"}${b.quiet ? " is-quiet" : ""}`} style={{ transform: `translate(${c.x}px, ${c.y}px)` }}>
              <circle
                className="ghost-body" r={c.r} filter={b.quiet ? undefined : url("glow")}
                style={b.quiet ? undefined : { animationDelay: `${ghostDelayMs(i)}ms` }}
              />
              {!b.quiet && Array.from({ length: PARTICLES }, (_, k) => {
                const a = (k / PARTICLES) * 2 * Math.PI + 0.4;
                const d = c.r + 26;
                return (
                  <circle
                    key={k} className="particle" r={Math.min(4, Math.max(1.2, 0.12 * c.r))}
                    style={{ animationDelay: `${ghostDelayMs(i) + 120}ms`, ["--dx" as string]: `${(d * Math.cos(a)).toFixed(1)}px`, ["--dy" as string]: `${(d * Math.sin(a)).toFixed(1)}px` }}
                  />
                );
              })}
            </g>
          ))}
        </g>

        <circle className="vignette" cx={CENTRE} cy={CENTRE} r={FIELD_R} fill={url("vignette")} />
        {kbdMode && current && <circle className="kbd-ring" cx={current.x} cy={current.y} r={current.r + KBD_RING} aria-hidden="true" />}
        {marquee && (
          <rect
            className={marquee.removing ? "marquee is-remove" : "marquee"} aria-hidden="true"
            x={Math.min(marquee.x0, marquee.x1)} y={Math.min(marquee.y0, marquee.y1)}
            width={Math.abs(marquee.x1 - marquee.x0)} height={Math.abs(marquee.y1 - marquee.y0)}
          />
        )}
      </svg>

      {n === 0 && !scanning && <div className="slide-note">Nothing dormant on the slide.</div>}
      {zoom && (
        <nav className="crumbs" aria-label="Zoom level">
          <button type="button" onClick={() => from.setZoom(null)}>All</button>
          <span aria-hidden="true">›</span>
          {zoom.project !== undefined ? (
            <>
              <button type="button" onClick={() => from.setZoom({ category: zoom.category })}>{categoryLabels[zoom.category] ?? zoom.category}</button>
              <span aria-hidden="true">›</span>
              <span className="crumbs-here" aria-current="page">{zoom.project.replace(/\/+$/, "").split("/").pop() || zoom.project}</span>
            </>
          ) : <span className="crumbs-here" aria-current="page">{categoryLabels[zoom.category] ?? zoom.category}</span>}
          <span className="crumbs-esc"><span className="kbd">Esc</span> zoom out</span>
        </nav>
      )}
      {tipCell && cellTip && (
        <CellTip at={cellTip.at} f={tipCell.f} selected={selection.has(tipCell.id)} keyboard={kbdMode} mbps={from.connectionMbps()} />
      )}
      {tipGroup && groupTip && (
        <GroupTip
          at={groupTip.at} name={zoom?.category === "artifacts" ? tipGroup.label : (categoryLabels[tipGroup.category] ?? tipGroup.label)}
          safe={safeOf(tipGroup).map((c) => c.f)} allSelected={safeOf(tipGroup).every((c) => selection.has(c.id))}
          zoomable={isZoomable(zoom)}
        />
      )}
      {dragTip && marquee && <DragTip at={dragTip.at} count={dragTip.count} bytes={dragTip.bytes} removing={marquee.removing} />}
      <div className="sr-only" aria-live="polite" aria-atomic="true">{live}</div>
    </div>
  );
}
