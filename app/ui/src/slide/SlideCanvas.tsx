// The cells of a large map, painted on one canvas inside the drawing: with
// thousands of findings, an element per cell costs the browser more to style
// and paint than the whole rest of the page. The canvas draws the same looks
// as the cells' style rules (slide.css), glides cells to new places and grows
// arrivals in; the pointer finds cells by their geometry (cellAt).
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Finding } from "../backend/model";
import type { Point } from "./geometry";
import { VIEW, fittedCellLabel, type SlideCell } from "./layout";
import type { CellLooks } from "./SlideCells";

/** From this many cells on, the map is painted on a canvas. */
export const CANVAS_FROM = 400;

const GLIDE_MS = 900;
const ARRIVE_MS = 1100;
const NUCLEUS_MIN_R = 7;

/** The cell whose circle holds the point, if any (cells never overlap). */
export function cellAt<T extends { x: number; y: number; r: number }>(cells: readonly T[], p: Point): T | null {
  for (const c of cells) {
    const dx = p.x - c.x, dy = p.y - c.y;
    if (dx * dx + dy * dy <= c.r * c.r) return c;
  }
  return null;
}

/** cubic-bezier(.2, .7, .1, 1), the page's `--ease`, at time share t. */
export function ease(t: number): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  const [x1, y1, x2, y2] = [0.2, 0.7, 0.1, 1];
  const bx = (s: number) => 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s;
  const by = (s: number) => 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s;
  let lo = 0, hi = 1, s = t;
  for (let i = 0; i < 24; i += 1) {
    s = (lo + hi) / 2;
    if (bx(s) < t) lo = s;
    else hi = s;
  }
  return by(s);
}

interface Palette { regen: string; exp: string; review: string; muted: string; faint: string; ink: string; stain: string; mono: string }

function readPalette(el: Element): Palette {
  const css = getComputedStyle(el);
  const v = (name: string, fallback: string) => css.getPropertyValue(name).trim() || fallback;
  return {
    regen: v("--tier-regen", "#6ef0b0"), exp: v("--tier-exp", "#ffc15e"), review: v("--tier-review", "#92a9ff"),
    muted: v("--muted", "#a99fbd"), faint: v("--faint", "#6f6585"), ink: v("--ink", "#eee8f7"), stain: v("--stain", "#ff4d7e"),
    mono: v("--mono", "monospace"),
  };
}

function tierColour(f: Finding, p: Palette): string {
  switch (f.tier) {
    case "regenerable": return p.regen;
    case "regenerable_expensive": return p.exp;
    case "review": return p.review;
    default: return p.muted;
  }
}

interface Placed { x: number; y: number; r: number }

const NONE: ReadonlySet<string> = new Set();
/** The looks of a cell nobody points at, selects, marks or dims. */
const PLAIN: CellLooks = { selection: NONE, hover: null, focus: null, arriving: NONE, marked: NONE, removing: false };

/** Whether a cell looks other than plain. */
function special(c: SlideCell, looks: CellLooks): boolean {
  return looks.selection.has(c.id) || looks.hover === c.id || looks.marked.has(c.id)
    || (looks.focus !== null && looks.focus !== c.f.category);
}

/** Room cleared around a cell before it is drawn again over the plain map:
 *  its widest stroke, and less than the packing's gap to its neighbours. */
const CLEAR = 1.5;

/** One cell as its style rules draw it, at a place and scale of its own. */
function drawCell(ctx: CanvasRenderingContext2D, c: SlideCell, at: Placed, alpha: number, looks: CellLooks, p: Palette, label: string | null, units: number) {
  const f = c.f;
  const { x, y, r } = at;
  if (r <= 0 || alpha <= 0) return;
  const active = f.status === "ACTIVE";
  const colour = active ? p.faint : tierColour(f, p);
  const selected = looks.selection.has(c.id);
  const hover = looks.hover === c.id;
  const mark = looks.marked.has(c.id);
  let whole = alpha;
  if (looks.focus && looks.focus !== f.category) whole *= 0.12;
  else if (active) whole *= 0.6;

  // Body.
  let fill: string | null = colour;
  let fillAlpha = 0.2;
  let stroke = colour;
  let width = 1.4;
  let dash: number[] = [];
  if (f.status === "REVIEW") { fillAlpha = 0.07; dash = [3, 3]; }
  if (f.status === "ORPHAN") { fill = null; stroke = p.faint; dash = [1, 3]; }
  if (hover) { fillAlpha = 0.34; width = 2.2; }
  if (selected) { fillAlpha = 0.52; stroke = p.ink; width = 2.6; }
  if (mark && !looks.removing) { fillAlpha = 0.45; stroke = p.stain; width = 2.4; }
  const body = mark && looks.removing ? whole * 0.35 : whole;
  ctx.beginPath();
  ctx.arc(x, y, r, 0, 2 * Math.PI);
  if (selected || hover) {
    ctx.shadowColor = stroke === p.ink ? colour : stroke;
    ctx.shadowBlur = 14 * (ctx.getTransform().a || 1);
  }
  if (fill) {
    ctx.globalAlpha = body * fillAlpha;
    ctx.fillStyle = fill;
    ctx.fill();
  }
  ctx.globalAlpha = body;
  ctx.strokeStyle = stroke;
  ctx.lineWidth = width;
  ctx.setLineDash(dash);
  ctx.stroke();
  ctx.shadowBlur = 0;
  ctx.setLineDash([]);

  // Nucleus.
  if (r > NUCLEUS_MIN_R) {
    ctx.beginPath();
    ctx.arc(x - 0.22 * r, y - 0.18 * r, 0.3 * r, 0, 2 * Math.PI);
    ctx.globalAlpha = whole * 0.85;
    if (f.status === "REVIEW" && !selected) {
      ctx.strokeStyle = colour;
      ctx.lineWidth = 1.4;
      ctx.stroke();
    } else {
      ctx.fillStyle = selected ? p.ink : (f.status === "ORPHAN" ? p.faint : colour);
      ctx.fill();
    }
  }

  if (label !== null) {
    ctx.globalAlpha = whole * 0.8;
    ctx.fillStyle = p.ink;
    ctx.font = `${units}px ${p.mono}`;
    ctx.textAlign = "center";
    ctx.fillText(label, x, y + 0.42 * r);
  }
  ctx.globalAlpha = 1;
}

export const SlideCanvas = memo(function SlideCanvas({ cells, looks, pxPerUnit, labelUnits, reduced }: {
  cells: readonly SlideCell[]; looks: CellLooks; pxPerUnit: number; labelUnits: number; reduced: boolean;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const labels = useMemo(() => cells.map((c) => fittedCellLabel(c.f, c.r, labelUnits)), [cells, labelUnits]);
  // Where each cell was last drawn, and the glide from there to its place.
  const drawnAt = useRef(new Map<string, Placed>());
  const glide = useRef<{ from: Map<string, Placed>; start: number } | null>(null);
  const frame = useRef(0);
  // The map with every cell plain: a click or a hover blits it and draws
  // again only the cells that look other than plain.
  const base = useRef<{ key: readonly unknown[]; image: HTMLCanvasElement } | null>(null);
  const finalAt = useMemo(() => new Map(cells.map((c) => [c.id, { x: c.x, y: c.y, r: c.r }])), [cells]);
  const [theme, setTheme] = useState(0);

  useEffect(() => {
    const light = matchMedia("(prefers-color-scheme: light)");
    const bump = () => setTheme((t) => t + 1);
    light.addEventListener?.("change", bump);
    void document.fonts?.ready.then(bump);
    return () => light.removeEventListener?.("change", bump);
  }, []);

  // A new layout glides from where the cells were drawn; its arrivals (the
  // arriving set, which follows a render later) grow in.
  useLayoutEffect(() => {
    glide.current = reduced ? null : { from: new Map(drawnAt.current), start: performance.now() };
  }, [cells, reduced]);

  useLayoutEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx) return undefined;
    const dpr = window.devicePixelRatio || 1;
    const side = Math.max(1, Math.round(VIEW * (pxPerUnit || 0.5) * dpr));
    if (el.width !== side) { el.width = side; el.height = side; }
    const palette = readPalette(el);
    const k = side / VIEW;

    const still = () => {
      const key = [cells, labels, labelUnits, side, theme];
      let b = base.current;
      if (!b || b.key.some((v, i) => v !== key[i])) {
        const image = document.createElement("canvas");
        image.width = side;
        image.height = side;
        const bctx = image.getContext("2d")!;
        bctx.setTransform(k, 0, 0, k, 0, 0);
        cells.forEach((c, i) => drawCell(bctx, c, c, 1, PLAIN, palette, labels[i]!, labelUnits));
        base.current = b = { key, image };
      }
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, side, side);
      ctx.drawImage(b.image, 0, 0);
      ctx.setTransform(k, 0, 0, k, 0, 0);
      cells.forEach((c, i) => {
        if (!special(c, looks)) return;
        ctx.save();
        ctx.globalCompositeOperation = "destination-out";
        ctx.beginPath();
        ctx.arc(c.x, c.y, c.r + CLEAR, 0, 2 * Math.PI);
        ctx.fill();
        ctx.restore();
        drawCell(ctx, c, c, 1, looks, palette, labels[i]!, labelUnits);
      });
      drawnAt.current = finalAt;
    };

    const paint = (now: number): boolean => {
      const g = glide.current;
      const t = g ? (now - g.start) : Infinity;
      const moving = g !== null && t < Math.max(GLIDE_MS, ARRIVE_MS) && cells.some((c) => {
        const from = g.from.get(c.id);
        return from ? from.x !== c.x || from.y !== c.y || from.r !== c.r : looks.arriving.has(c.id);
      });
      if (!moving) {
        still();
        return false;
      }
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, side, side);
      ctx.setTransform(k, 0, 0, k, 0, 0);
      const placed = new Map<string, Placed>();
      cells.forEach((c, i) => {
        let at: Placed = { x: c.x, y: c.y, r: c.r };
        let alpha = 1;
        if (g) {
          const from = g.from.get(c.id);
          if (from && (from.x !== c.x || from.y !== c.y || from.r !== c.r)) {
            const e = ease(t / GLIDE_MS);
            at = { x: from.x + (c.x - from.x) * e, y: from.y + (c.y - from.y) * e, r: from.r + (c.r - from.r) * e };
          } else if (!from && looks.arriving.has(c.id)) {
            const e = ease(t / ARRIVE_MS);
            const s = e < 0.6 ? (1.15 * e) / 0.6 : 1.15 - (0.15 * (e - 0.6)) / 0.4;
            at = { x: c.x, y: c.y, r: c.r * s };
            alpha = Math.min(1, e / 0.6);
          }
        }
        placed.set(c.id, at);
        drawCell(ctx, c, at, alpha, looks, palette, labels[i]!, labelUnits);
      });
      drawnAt.current = placed;
      return true;
    };

    // The glide stays until its time is up: the arriving set of its layout
    // comes a render later and still grows in from the layout's start.
    const step = (now: number) => {
      if (paint(now)) frame.current = requestAnimationFrame(step);
    };
    step(performance.now());
    return () => cancelAnimationFrame(frame.current);
  }, [cells, finalAt, looks, labels, labelUnits, pxPerUnit, theme]);

  return (
    <foreignObject className="cells" x={0} y={0} width={VIEW} height={VIEW} aria-hidden="true">
      <canvas ref={canvas} className="cells-canvas" style={{ width: `${VIEW}px`, height: `${VIEW}px` }} />
    </foreignObject>
  );
});
