// The slide's layout: one circle per finding, sized by disk space and packed
// into one circle per group, in a 1000 x 1000 view. Pure: the same findings,
// switch and zoom always give the same picture, so cells never jump between
// renders and the keyboard's tie-breaks stay put.
import { hierarchy, pack, type HierarchyCircularNode } from "d3-hierarchy";
import type { Category, Finding } from "../backend/model";
import type { Zoom } from "../store/store";
import { baseName, displayName } from "../vocab/format";
import { showBidiControls } from "../vocab/bidi";
import { categoryWords } from "../vocab/labels";

export const VIEW = 1000;
export const CENTRE = 500;
export const FIELD_R = 488;
export const MEMBRANE_R = 452;
const PACK_SIZE = 876;
const PACK_SHIFT = 62;
/** Findings smaller than this share of the kept total are not drawn. */
export const THRESHOLD_SHARE = 0.00006;

export interface SlideCell {
  id: string;
  x: number;
  y: number;
  r: number;
  f: Finding;
}

export interface SlideGroup {
  key: string;
  label: string;
  category: Category;
  x: number;
  y: number;
  r: number;
  bytes: number;
}

export interface SlideLayout {
  cells: SlideCell[];
  groups: SlideGroup[];
}

export function inSlideZoom(f: Finding, zoom: Zoom | null): boolean {
  if (!zoom) return true;
  if (f.category !== zoom.category) return false;
  return zoom.project === undefined || f.details?.["project"] === zoom.project;
}

/** The key the zoom names: what tells one zoom from another. */
export function zoomKey(zoom: Zoom | null): string {
  return zoom ? `${zoom.category}/${zoom.project ?? ""}` : "";
}

export function slideGroupKey(f: Finding, zoom: Zoom | null): { key: string; label: string } {
  if (zoom?.category === "artifacts") {
    const project = f.details?.["project"];
    const key = typeof project === "string" && project !== "" ? project : f.path;
    return { key, label: showBidiControls(baseName(key)) };
  }
  return { key: f.category, label: categoryWords[f.category] ?? f.category };
}

interface Node {
  id: string;
  key?: string;
  label?: string;
  category?: Category;
  value?: number;
  f?: Finding;
  children?: Node[];
}

export function slideLayout(findings: readonly Finding[], showActive: boolean, zoom: Zoom | null): SlideLayout {
  const kept = findings.filter((f) => (showActive || f.status !== "ACTIVE") && inSlideZoom(f, zoom));
  const total = kept.reduce((s, f) => s + Math.max(0, f.size_bytes), 0);
  const threshold = THRESHOLD_SHARE * total;
  const groups = new Map<string, Node>();
  for (const f of kept) {
    if (!(f.size_bytes > 0) || f.size_bytes < threshold) continue;
    const { key, label } = slideGroupKey(f, zoom);
    let g = groups.get(key);
    if (!g) {
      g = { id: `group:${key}`, key, label, category: f.category, children: [] };
      groups.set(key, g);
    }
    g.children!.push({ id: f.id, value: f.size_bytes, f });
  }
  if (groups.size === 0) return { cells: [], groups: [] };

  // Array.prototype.sort is stable, so equal sizes keep the input order.
  const root = hierarchy<Node>({ id: "root", children: [...groups.values()] })
    .sum((d) => d.value ?? 0)
    .sort((a, b) => (b.value ?? 0) - (a.value ?? 0));
  const packed: HierarchyCircularNode<Node> = pack<Node>()
    .size([PACK_SIZE, PACK_SIZE])
    .padding((n) => (n.depth === 0 ? (zoom ? 10 : 16) : 2.2))(root);

  const out: SlideLayout = { cells: [], groups: [] };
  for (const n of packed.descendants()) {
    const x = n.x + PACK_SHIFT;
    const y = n.y + PACK_SHIFT;
    if (n.depth === 1 && n.data.key !== undefined && n.data.category !== undefined) {
      out.groups.push({ key: n.data.key, label: n.data.label ?? n.data.key, category: n.data.category, x, y, r: n.r, bytes: n.value ?? 0 });
    } else if (n.depth === 2 && n.data.f) {
      out.cells.push({ id: n.data.id, x, y, r: n.r, f: n.data.f });
    }
  }
  return out;
}

/** Labels are never drawn smaller than this many screen pixels. */
export const LABEL_MIN_PX = 10;
/** The design's label sizes, in view units: right where the slide is drawn
 *  near its largest width. */
export const CELL_LABEL_UNITS = 12;
export const GROUP_LABEL_UNITS = 13;
/** A cell carries a label only above this radius at the design's size. */
const CELL_LABEL_MIN_R = 30;

/** A label's size in view units: the design's, or larger where the slide is
 *  drawn so small (pxPerUnit screen pixels a unit) that it would read under
 *  the smallest size. An unmeasured slide (0) keeps the design's. */
export function labelUnits(design: number, pxPerUnit: number): number {
  return pxPerUnit > 0 ? Math.max(design, LABEL_MIN_PX / pxPerUnit) : design;
}

export function cellLabel(f: Finding, r: number): string {
  const name = showBidiControls(displayName(f));
  const room = Math.floor(r / 5.2);
  if (name.length <= room) return name;
  return `${name.slice(0, Math.max(3, room - 1))}\u2026`;
}

/** The label a cell of radius r carries at a label size in view units, or
 *  null where the cell is too small to hold it. A label larger than the
 *  design's needs a proportionally larger cell and holds what the cell would
 *  hold at the design's size scaled down by as much. */
export function fittedCellLabel(f: Finding, r: number, units = CELL_LABEL_UNITS): string | null {
  const scale = units / CELL_LABEL_UNITS;
  return r > CELL_LABEL_MIN_R * scale ? cellLabel(f, r / scale) : null;
}

/** The first cell of the largest radius, in cell order. */
export function largestCell<T extends { r: number }>(cells: readonly T[]): T | null {
  let best: T | null = null;
  for (const c of cells) if (!best || c.r > best.r) best = c;
  return best;
}

const packed = new WeakMap<readonly Finding[], Map<string, SlideLayout>>();

/** `slideLayout`, kept per list of findings: coming back to the overview, or
 *  zooming back out, draws the picture already packed for the same scan. */
export function cachedSlideLayout(findings: readonly Finding[], showActive: boolean, zoom: Zoom | null): SlideLayout {
  let byView = packed.get(findings);
  if (!byView) packed.set(findings, (byView = new Map()));
  const key = `${showActive ? "all" : "dormant"}|${zoomKey(zoom)}`;
  let layout = byView.get(key);
  if (!layout) byView.set(key, (layout = slideLayout(findings, showActive, zoom)));
  return layout;
}
