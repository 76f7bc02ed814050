// Findings that a running scan reports before it ends reach the store in
// batches: at most one merge per 125 ms and per animation frame, so bursts of
// findings re-render the views a few times a second at most.
import type { Finding } from "../backend/model";

export const STREAM_INTERVAL_MS = 125;

export interface StreamClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(fn: () => void): unknown;
  cancelFrame(handle: unknown): void;
}

export const pageClock: StreamClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  requestFrame: (fn) => {
    if (typeof requestAnimationFrame === "function") return { frame: requestAnimationFrame(() => fn()) };
    fn();
    return null;
  },
  cancelFrame: (h) => {
    if (h && typeof cancelAnimationFrame === "function") cancelAnimationFrame((h as { frame: number }).frame);
  },
};

/** The new partial list: the old one without the arriving ids, then the
 *  arrivals in arrival order (a finding that arrives twice is held once, at
 *  its latest place). */
export function mergePartial(old: Finding[] | null, arriving: Finding[]): Finding[] {
  const latest = new Map<string, Finding>();
  for (const f of arriving) {
    latest.delete(f.id);
    latest.set(f.id, f);
  }
  return [...(old ?? []).filter((f) => !latest.has(f.id)), ...latest.values()];
}

export class FindingsStream {
  private buffer: Finding[] = [];
  private timer: unknown = null;
  private frame: unknown = null;
  private pending = false;
  private lastFlush = -Infinity;

  constructor(private readonly flush: (batch: Finding[]) => void, private readonly clock: StreamClock = pageClock) {}

  push(findings: Finding[]): void {
    this.buffer.push(...findings);
    if (this.pending) return;
    this.pending = true;
    const wait = Math.max(0, this.lastFlush + STREAM_INTERVAL_MS - this.clock.now());
    this.timer = this.clock.setTimeout(() => {
      this.timer = null;
      this.frame = this.clock.requestFrame(() => this.run());
    }, wait);
  }

  private run(): void {
    this.frame = null;
    this.pending = false;
    this.lastFlush = this.clock.now();
    const batch = this.buffer;
    this.buffer = [];
    if (batch.length > 0) this.flush(batch);
  }

  reset(): void {
    this.buffer = [];
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    if (this.frame !== null) this.clock.cancelFrame(this.frame);
    this.timer = null;
    this.frame = null;
    this.pending = false;
  }
}
