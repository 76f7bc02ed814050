// The geometry of the disk-used chart: used bytes over time on a 640 by 200
// plot, a short projection when the disk is filling, and a mark per cleanup.
import type { ActionRecord, DiskStatus } from "../../backend/model";
import { countNoun } from "../../vocab/format";
import { keptRecords } from "./historyData";

export const PLOT_W = 640;
export const PLOT_H = 200;
const DAY = 86_400;

export interface DiskMark {
  x: number;
  record: ActionRecord;
}

export interface DiskGeometry {
  /** Projection span in seconds; 0 when none is drawn. */
  span: number;
  area: string;
  line: string;
  projection: { x1: number; y1: number; x2: number; y2: number } | null;
  marks: DiskMark[];
  leftLabel: string;
  rightLabel: string;
}

const one = (n: number) => n.toFixed(1);

/** Null when there is nothing sound to draw: no status, fewer than two
 *  points, or a disk size that would put every point at NaN. */
export function diskGeometry(disk: DiskStatus | null, records: readonly ActionRecord[]): DiskGeometry | null {
  const series = disk?.series ?? [];
  if (!disk || series.length < 2 || !(disk.total > 0) || !Number.isFinite(disk.total)) return null;
  const total = disk.total;
  const t0 = series[0]![0];
  const t1 = series[series.length - 1]![0];
  const rate = disk.ratePerDay ?? 0;
  const days = typeof disk.daysToFull === "number" && Number.isFinite(disk.daysToFull) ? disk.daysToFull : 7;
  const span = rate > 0 ? Math.max(0, Math.min(7, days)) * DAY : 0;
  const width = Math.max(1, t1 + span - t0);
  const x = (t: number) => ((t - t0) / width) * PLOT_W;
  const y = (bytes: number) => PLOT_H - (bytes / total) * PLOT_H;

  const line = series.map(([t, used], i) => `${i === 0 ? "M" : "L"}${one(x(t))},${one(y(used))}`).join(" ");
  const area = `${line} L${one(x(t1))},${PLOT_H} L0,${PLOT_H} Z`;
  const lastUsed = series[series.length - 1]![1];
  const projection = span > 0
    ? { x1: x(t1), y1: y(lastUsed), x2: x(t1 + span), y2: y(Math.min(total, lastUsed + (rate * span) / DAY)) }
    : null;
  const marks = keptRecords(records).filter((r) => r.ts >= t0).map((record) => ({ x: x(record.ts), record }));
  return {
    span, area, line, projection, marks,
    leftLabel: `${countNoun(Math.round((t1 - t0) / DAY), "day")} ago`,
    rightLabel: projection ? "next 7 days" : "now",
  };
}
