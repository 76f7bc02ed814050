// Where things are on the slide: view units (the 1000 x 1000 drawing) and
// pixels of the slide's box, and which group or zoom a point or group means.
import type { Zoom } from "../store/store";
import { VIEW, type SlideGroup } from "./layout";

export interface Point { x: number; y: number }

/** A press that moves less than this (view units) is a click, not a drag. */
export const DRAG_MIN = 6;
/** A group takes a click this far (view units) outside its circle. */
export const GROUP_HIT = 4;

export function groupAt(groups: readonly SlideGroup[], p: Point): SlideGroup | null {
  return groups.find((g) => Math.hypot(g.x - p.x, g.y - p.y) <= g.r + GROUP_HIT) ?? null;
}

export function isZoomable(zoom: Zoom | null): boolean {
  return !zoom || (zoom.category === "artifacts" && zoom.project === undefined);
}

export function zoomInto(zoom: Zoom | null, g: SlideGroup): Zoom | null {
  if (!isZoomable(zoom)) return null;
  return zoom ? { category: zoom.category, project: g.key } : { category: g.category };
}

/** A pointer's place in view units, through the drawing's screen transform. */
export function toView(svg: SVGSVGElement | null, e: { clientX: number; clientY: number }): Point {
  const m = svg?.getScreenCTM?.();
  if (!m) return { x: 0, y: 0 };
  const p = new DOMPoint(e.clientX, e.clientY).matrixTransform(m.inverse());
  return { x: p.x, y: p.y };
}

/** A pointer's place in pixels of the slide's box. */
export function inBox(box: HTMLElement | null, e: { clientX: number; clientY: number }): Point {
  const r = box?.getBoundingClientRect();
  return r ? { x: e.clientX - r.left, y: e.clientY - r.top } : { x: 0, y: 0 };
}

/** A point in view units, in pixels of the slide's box. */
export function viewToBox(box: HTMLElement | null, p: Point): Point {
  const r = box?.getBoundingClientRect();
  return r ? { x: (p.x / VIEW) * r.width, y: (p.y / VIEW) * r.height } : { x: 0, y: 0 };
}
