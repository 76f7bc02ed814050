// Moving between cells with the arrow keys, and what a cell says aloud.
import type { Finding } from "../backend/model";
import { reasonText } from "../components/findingText";
import { displayName, formatBytes, idleText, isSelectable } from "../vocab/format";
import { tierLabels } from "../vocab/labels";

export type Direction = "up" | "down" | "left" | "right";

const UNIT: Record<Direction, [number, number]> = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };
/** Cells farther than this many times their distance ahead to the side are
 *  out of the cone (about 75 degrees either side). */
const CONE = 3.73;
const ACROSS_WEIGHT = 2.2;

interface Placed { id: string; x: number; y: number }

export function nearestCellInDirection<T extends Placed>(cells: readonly T[], current: T, dir: Direction): T | null {
  const [ux, uy] = UNIT[dir];
  let best: T | null = null;
  let bestScore = Infinity;
  for (const c of cells) {
    if (c.id === current.id) continue;
    const dx = c.x - current.x;
    const dy = c.y - current.y;
    const along = dx * ux + dy * uy;
    if (along <= 0) continue;
    const across = Math.abs(dx * uy - dy * ux);
    if (across > CONE * along) continue;
    const score = along + ACROSS_WEIGHT * across;
    if (score < bestScore) {
      best = c;
      bestScore = score;
    }
  }
  return best;
}

export function describeCell(f: Finding, selected: boolean, now?: number): string {
  const parts = [
    displayName(f), formatBytes(f.size_bytes), tierLabels[f.tier] ?? f.tier,
    f.status.toLowerCase(), `idle ${idleText(f, now)}`,
    isSelectable(f) ? (selected ? "selected" : "not selected") : `kept: ${reasonText(f)}`,
  ];
  return parts.join(", ");
}
