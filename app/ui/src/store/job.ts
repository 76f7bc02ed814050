// The running scan, cleanup, rule run or undo as the page shows it, and how
// one progress event of the command-line program moves it along.
import type { ProgressEvent } from "../backend/model";
import { countNoun } from "../vocab/format";

export type JobKind = "scan" | "reclaim" | "rule" | "undo";

export interface DetectorResult {
  id: string;
  category: string;
  findings: number;
  error: string | null;
}

export interface UiJob {
  kind: JobKind | string;
  label: string;
  phase: string | null;
  done: number;
  total: number | null;
  detectors: DetectorResult[];
  items: number;
  planned: number;
  plannedBytes: number;
  freed: number;
  started: number;
  live: boolean;
}

export function newJob(kind: JobKind | string, label: string, live = false, started = Date.now()): UiJob {
  return {
    kind, label, phase: null, done: 0, total: null, detectors: [], items: 0,
    planned: 0, plannedBytes: 0, freed: 0, started, live,
  };
}

const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const str = (v: unknown) => (typeof v === "string" ? v : null);

/** The job after one progress event other than "findings", and the id a
 *  cleanup reported done (to hide until the next scan), if any. */
export function advanceJob(
  current: UiJob | null, busy: string | null, ev: ProgressEvent, now = Date.now(),
): { job: UiJob; consumed: string | null } {
  const job: UiJob = current
    ? { ...current }
    : newJob(busy === "rule" ? "rule" : busy === "reclaim" ? "reclaim" : "scan", "Working", false, now);
  let consumed: string | null = null;
  switch (ev.event) {
    case "phase_start":
      job.phase = str(ev["phase"]);
      if (typeof ev["label"] === "string") job.label = ev["label"];
      job.done = 0;
      job.total = typeof ev["total"] === "number" ? ev["total"] : null;
      break;
    case "advance":
      if (ev["phase"] === job.phase) {
        if (typeof ev["done"] === "number") job.done = ev["done"];
        if (typeof ev["total"] === "number" || ev["total"] === null) job.total = ev["total"] as number | null;
      }
      break;
    case "detector":
      job.detectors = [...job.detectors, {
        id: String(ev["id"] ?? ""),
        category: String(ev["category"] ?? ""),
        findings: num(ev["findings"], 0),
        error: str(ev["error"]),
      }];
      break;
    case "message":
      if (typeof ev["message"] === "string") job.label = ev["message"];
      job.phase = null;
      break;
    case "plan":
      job.planned = num(ev["items"], 0);
      job.plannedBytes = num(ev["bytes"], 0);
      job.label = job.planned > 0 ? `Reclaiming ${countNoun(job.planned, "item")}` : "Nothing left to reclaim";
      job.phase = "items";
      break;
    case "item": {
      job.items = num(ev["index"], 0) + 1;
      const result = (ev["result"] ?? {}) as Record<string, unknown>;
      job.freed += num(result["freed_bytes"], 0);
      const id = ev["id"];
      if (result["outcome"] === "done" && typeof id === "string" && id !== "" && job.kind !== "scan") consumed = id;
      break;
    }
    default:
      break;
  }
  return { job, consumed };
}
