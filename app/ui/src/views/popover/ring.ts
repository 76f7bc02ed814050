// The popover ring's arcs. A volume with a total of 0 draws an empty ring.

export const RING_RADIUS = 46;
export const RING_C = 2 * Math.PI * RING_RADIUS;

export interface RingArcs {
  /** Used fraction, 0 to 1. */
  u: number;
  /** Reclaimable fraction, never more than u. */
  r: number;
  percent: number;
  high: boolean;
  showReclaim: boolean;
  usedDash: string;
  reclaimDash: string;
  reclaimOffset: number;
}

export function ringArcs(used: number, total: number, reclaimable: number): RingArcs {
  const ok = Number.isFinite(total) && total > 0;
  const u = ok ? Math.max(0, Math.min(1, used / total)) : 0;
  const r = ok ? Math.max(0, Math.min(u, reclaimable / total)) : 0;
  return {
    u, r,
    percent: Math.round(u * 100),
    high: u > 0.85,
    showReclaim: r > 0.005,
    usedDash: `${RING_C * u} ${RING_C}`,
    reclaimDash: `${RING_C * r} ${RING_C}`,
    reclaimOffset: -RING_C * (u - r),
  };
}
