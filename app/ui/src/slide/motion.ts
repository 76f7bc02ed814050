// What a new layout animates: which departed cells are digested (loud) or
// fade (quiet), which new cells grow in, and whether the membrane pulses.
// Large changes animate nothing, so a new scan or a toggle of half the map
// doesn't turn into a firework.
import type { SlideCell } from "./layout";

export const QUIET_GHOST_CAP = 600;
export const QUIET_GHOST_MS = 1100;
export const LOUD_GHOST_MS = 1700;
export const ARRIVE_MS = 1300;

export interface LayoutFrame {
  zoomKey: string;
  cells: readonly SlideCell[];
}

export interface LayoutChange {
  ghosts: SlideCell[];
  quiet: boolean;
  arriving: string[];
  pulse: boolean;
}

const NOTHING: LayoutChange = { ghosts: [], quiet: false, arriving: [], pulse: false };

export function layoutChange(prev: LayoutFrame | null, next: LayoutFrame, filling: boolean): LayoutChange {
  if (prev && prev.zoomKey !== next.zoomKey) return NOTHING;
  if (!prev && !filling) return NOTHING;
  const before = prev?.cells ?? [];
  const nowIds = new Set(next.cells.map((c) => c.id));
  const beforeIds = new Set(before.map((c) => c.id));
  const departed = before.filter((c) => !nowIds.has(c.id));
  const arrived = next.cells.filter((c) => !beforeIds.has(c.id)).map((c) => c.id);
  if (filling) {
    return { ghosts: departed.slice(0, QUIET_GHOST_CAP), quiet: true, arriving: arrived, pulse: false };
  }
  if (before.length === 0) return NOTHING;
  const loud = departed.length > 0 && departed.length < 0.7 * before.length;
  const grow = arrived.length > 0 && arrived.length < Math.max(8, 0.7 * next.cells.length);
  return { ghosts: loud ? departed : [], quiet: false, arriving: grow ? arrived : [], pulse: loud };
}

/** The delay of the i-th loud ghost's body; its particles follow 120 ms later. */
export function ghostDelayMs(i: number): number {
  return Math.min(18 * i, 500);
}
