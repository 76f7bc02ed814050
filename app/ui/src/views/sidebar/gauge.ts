// The disk figures the sidebar gauge and the popover ring draw. A volume
// that reports a total of 0 (or free space above the total) draws as empty
// rather than as NaN.
import type { DiskStatus, Finding } from "../../backend/model";

/** Bytes of every REMOVABLE finding, whatever its tier. */
export function safeToReclaimBytes(findings: readonly Finding[]): number {
  let sum = 0;
  for (const f of findings) if (f.status === "REMOVABLE") sum += f.size_bytes;
  return sum;
}

const finite = (n: unknown) => (typeof n === "number" && Number.isFinite(n) ? n : 0);

/** Used bytes as the native side defines them: total − free, at least 0. */
export function usedBytes(disk: Pick<DiskStatus, "total" | "free">): number {
  return Math.max(0, finite(disk.total) - finite(disk.free));
}

export interface GaugeFigures {
  used: number;
  safe: number;
  /** Used share of the volume, 0 to 100. */
  usedPct: number;
  /** Safe share of the volume, never more than usedPct. */
  safePct: number;
}

export function gaugeFigures(disk: Pick<DiskStatus, "total" | "free">, removable: number): GaugeFigures {
  const total = finite(disk.total);
  const used = usedBytes(disk);
  const safe = Math.max(0, Math.min(used, finite(removable)));
  if (total <= 0) return { used, safe, usedPct: 0, safePct: 0 };
  const usedPct = Math.min(100, (used / total) * 100);
  return { used, safe, usedPct, safePct: Math.min(usedPct, (safe / total) * 100) };
}

/** The disk status's own percentage, rounded; 0 when it is not a number. */
export function shownPercent(disk: Pick<DiskStatus, "usedPercent">): number {
  return Math.round(finite(disk.usedPercent));
}

export const HIGH_USE_PERCENT = 85;
