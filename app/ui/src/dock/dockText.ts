// The dock's figures and sentences, apart from its drawing.
import type { Finding, Tier } from "../backend/model";
import type { UiJob } from "../store/job";
import { countNoun, downloadTime, formatBytes, formatCount, isTrashLike } from "../vocab/format";

export interface SelectionSummary {
  total: number;
  tiers: { tier: Tier; bytes: number }[];
  notes: { text: string; costly?: boolean }[];
}

export function selectionSummary(selected: readonly Finding[], mbps: number): SelectionSummary {
  const byTier = new Map<Tier, number>();
  let total = 0;
  let trash = 0;
  let costly = 0;
  let redownload = 0;
  for (const f of selected) {
    total += f.size_bytes;
    byTier.set(f.tier, (byTier.get(f.tier) ?? 0) + f.size_bytes);
    if (isTrashLike(f)) trash += 1;
    if (f.tier === "regenerable_expensive") {
      costly += 1;
      const r = f.details?.["redownload_bytes"];
      if (typeof r === "number") redownload += r;
    }
  }
  const notes: SelectionSummary["notes"] = [{ text: "Each item is re-checked right before it's touched" }];
  if (trash > 0) {
    notes.push({
      text: trash === selected.length ? "Everything goes to the Trash, with Undo"
        : `${formatCount(trash)} of ${formatCount(selected.length)} ${trash === 1 ? "goes" : "go"} to the Trash, with Undo`,
    });
  }
  if (costly > 0) {
    let text = `${countNoun(costly, "item")} will need re-downloading`;
    if (redownload > 0) text += ` (${downloadTime(redownload, mbps)} at ${formatCount(mbps)} Mbit/s)`;
    notes.push({ text, costly: true });
  }
  return { total, tiers: [...byTier].map(([tier, bytes]) => ({ tier, bytes })), notes };
}

/** The progress share in percent (capped at 100), or null for an
 *  indeterminate bar. */
export function jobFraction(job: UiJob): number | null {
  if (job.kind === "scan") {
    return job.total ? Math.min(100, (100 * job.done) / job.total) : null;
  }
  return job.planned ? Math.min(100, (100 * job.items) / job.planned) : null;
}

export function jobTitle(job: UiJob): string {
  if (job.kind !== "scan") return job.label;
  if (job.total) return `${job.label} · ${job.done}/${job.total}`;
  if (job.done > 0) return `${job.label} · ${formatCount(job.done)} folders`;
  return job.label;
}

export function jobLine(job: UiJob, now: number): string {
  if (job.kind === "scan") {
    const seconds = Math.round((now - job.started) / 1000);
    const base = `Read-only. Nothing is changed. ${job.detectors.length} of ~30 detectors done`;
    return seconds > 2 ? `${base} · ${seconds}s` : base;
  }
  if (job.items > 0) return `${job.items} of ${job.planned} done · ${formatBytes(job.freed)} freed`;
  return "Scanning again so every item can be re-checked before it's touched";
}

export const SHOWN_DETECTORS = 24;
