// The one-line outlook under the disk gauge, and the fast-fill line that
// takes its place.
import type { DiskStatus, Surge } from "../../backend/model";

export interface Forecast {
  text: string;
  urgent: boolean;
}

const halfUp = (x: number) => Math.floor(x + 0.5);

export function forecast(disk: Pick<DiskStatus, "ratePerDay" | "daysToFull">): Forecast {
  const d = disk.daysToFull;
  if (typeof d === "number" && Number.isFinite(d)) {
    const urgent = d < 14;
    if (d < 1.5) return { text: "At this week's rate, full in about a day", urgent };
    if (d < 60) return { text: `At this week's rate, full in about ${halfUp(d)} days`, urgent };
    return { text: "At this week's rate, full in a few months", urgent };
  }
  const rate = disk.ratePerDay;
  if (typeof rate === "number" && rate < 0) return { text: "Usage went down this week", urgent: false };
  if (rate === null || rate === undefined) {
    return { text: "Learning your usage; a forecast appears after a few hours", urgent: false };
  }
  return { text: "Usage is steady this week", urgent: false };
}

/** "~{m} min" or "~{h} h", and the rate in GB per minute. */
export function surgeFigures(surge: Pick<Surge, "ratePerSec" | "minutesToFull">): { time: string; rate: string } {
  const m = Math.max(1, Math.round(Number.isFinite(surge.minutesToFull) ? surge.minutesToFull : 0));
  const time = m < 90 ? `~${m} min` : `~${(m / 60).toFixed(1)} h`;
  const rate = ((Number.isFinite(surge.ratePerSec) ? surge.ratePerSec : 0) * 60 / 1e9).toFixed(1);
  return { time, rate };
}
