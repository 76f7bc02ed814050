// The model library's choice, order and totals, and the facts of one card.
import type { Finding } from "../../backend/model";
import { countNoun, downloadTime, formatBytes, formatCount, idleDays } from "../../vocab/format";

export type KindFilter = "all" | "models" | "images";
export type ModelSort = "stale" | "size";

export const IMAGE_KINDS = new Set(["docker-image", "xcode-simulator-runtime"]);

// Kinds come from the scan; a Map answers only for the kinds it holds.
const SOURCE_LABELS = new Map([
  ["ollama-model", "Ollama"],
  ["hf-model", "Hugging Face"],
  ["hf-dataset", "Hugging Face dataset"],
  ["lmstudio-model", "LM Studio"],
  ["whisper-model", "Whisper"],
  ["torch-cache", "PyTorch"],
  ["docker-image", "Docker image"],
  ["xcode-simulator-runtime", "Simulator runtime"],
]);

export const sourceLabel = (kind: string) => SOURCE_LABELS.get(kind) ?? kind;

export function shownFindings(findings: readonly Finding[], kind: KindFilter): Finding[] {
  return findings.filter((f) => {
    const model = f.category === "ai_models";
    const image = IMAGE_KINDS.has(f.kind);
    return kind === "all" ? model || image : kind === "models" ? model : image;
  });
}

/** Sorted copy; Array.prototype.sort is stable, so equal keys keep the scan's order. */
export function sortModels(findings: readonly Finding[], sort: ModelSort, now?: number): Finding[] {
  const bySize = (a: Finding, b: Finding) => b.size_bytes - a.size_bytes;
  if (sort === "size") return [...findings].sort(bySize);
  const keyed = findings.map((f) => ({ f, idle: idleDays(f, now) }));
  keyed.sort((a, b) => {
    if (a.idle === null || b.idle === null) {
      if (a.idle === b.idle) return bySize(a.f, b.f);
      return a.idle === null ? 1 : -1;
    }
    return b.idle - a.idle || bySize(a.f, b.f);
  });
  return keyed.map((k) => k.f);
}

export function redownloadBytes(f: Finding): number {
  const n = f.details?.["redownload_bytes"];
  return typeof n === "number" && Number.isFinite(n) && n > 0 ? n : 0;
}

export interface ModelTotals {
  bytes: number;
  redownload: number;
  /** The most idle days of the shown findings, at least 1. */
  maxIdle: number;
}

export function modelTotals(findings: readonly Finding[], now?: number): ModelTotals {
  let bytes = 0;
  let redownload = 0;
  let maxIdle = 1;
  for (const f of findings) {
    bytes += f.size_bytes;
    redownload += redownloadBytes(f);
    maxIdle = Math.max(maxIdle, idleDays(f, now) ?? 0);
  }
  return { bytes, redownload, maxIdle };
}

/** The head's sentence. With nothing shown it says so, and a total of
 *  nothing to download again is left out rather than timed. */
export function headSentence(count: number, totals: ModelTotals, mbps: number): string {
  const opening = "Every local model, container image and simulator runtime in one place";
  if (count === 0) return `${opening}, shown by model name, not blob hashes. The last scan found none here.`;
  const again = totals.redownload > 0
    ? `, about ${formatBytes(totals.redownload)} to download again (${downloadTime(totals.redownload, mbps)} at ${formatCount(mbps)} Mbit/s)`
    : "";
  return `${opening}: ${countNoun(count, "item")}, ${formatBytes(totals.bytes)} on disk${again}. Shown by model name, not blob hashes.`;
}

/** Whole days since a date text, at least 0; null when it does not parse. */
export function daysSince(text: unknown, now: number = Date.now()): number | null {
  if (typeof text !== "string") return null;
  const at = Date.parse(text);
  if (!Number.isFinite(at)) return null;
  return Math.max(0, Math.floor((now - at) / 86_400_000));
}

/** The card's "last used" value. An image without idle days reads its age. */
export function lastUsedText(f: Finding, now?: number): string {
  const idle = idleDays(f, now);
  if (idle !== null) return idle === 0 ? "today" : `${countNoun(idle, "day")} ago`;
  const created = daysSince(f.details?.["created_at"], now);
  return created === null ? "unknown" : `created ${countNoun(created, "day")} ago`;
}

export function containersText(f: Finding): string | null {
  const n = f.details?.["containers"];
  return typeof n === "number" && n > 0 ? countNoun(n, "container") : null;
}

/** Width of the staleness bar in percent: max(3, n / m × 100). */
export function stalenessPercent(idle: number, maxIdle: number): number {
  return Math.min(100, Math.max(3, (idle / Math.max(1, maxIdle)) * 100));
}
