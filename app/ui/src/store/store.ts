// The page's one store: a state object replaced (never changed in place) on
// every set, read through selectors. Also the store-level operations the
// views call: selection, views, zoom, settings, scans and toasts.

import { useCallback, useRef, useSyncExternalStore } from "react";
import type { Backend } from "../backend/backend";
import type {
  Category, CliLocation, DiskStatus, Finding, ProgressEvent, ScanBundle, Settings, Surge, ViewKey,
} from "../backend/model";
import { countNoun, formatBytes } from "../vocab/format";
import { advanceJob, newJob, type UiJob } from "./job";
import { FindingsStream, mergePartial, pageClock, type StreamClock } from "./stream";

export type Zoom = { category: Category; project?: string };

export type ToastTone = "info" | "done" | "problem";

export interface Toast {
  id: number;
  tone: ToastTone;
  title: string;
  body?: string;
  action?: { label: string; run: () => void };
  undoId?: string;
}

export type ToastInput = Omit<Toast, "id">;

export interface UiState {
  api: Backend | null;
  ready: boolean;
  demo: boolean;
  platform: string;
  home: string;
  appVersion: string;
  settings: Settings | null;
  cli: CliLocation | null;
  bundle: ScanBundle | null;
  disk: DiskStatus | null;
  busy: string | null;
  job: UiJob | null;
  selection: ReadonlySet<string>;
  view: ViewKey;
  toasts: Toast[];
  actionsVersion: number;
  hover: string | null;
  /** A finding chosen in the command palette, for its view to bring into
   *  sight once: the view clears it, and so does any change of view. */
  reveal: string | null;
  focus: Category | null;
  consumed: ReadonlySet<string>;
  surge: Surge | null;
  zoom: Zoom | null;
  quickLook: string | null;
  partial: Finding[] | null;
  whatsNewFrom: string | null;
  reclaimRequest: number;
}

export function initialState(): UiState {
  return {
    api: null, ready: false, demo: false, platform: "macos", home: "", appVersion: "",
    settings: null, cli: null, bundle: null, disk: null, busy: null, job: null,
    selection: new Set(), view: "overview", toasts: [], actionsVersion: 0, hover: null, reveal: null,
    focus: null, consumed: new Set(), surge: null, zoom: null, quickLook: null, partial: null,
    whatsNewFrom: null, reclaimRequest: 0,
  };
}

export type Patch = Partial<UiState>;

export const DEFAULT_TOAST_MS = 7000;
export const PROBLEM_TOAST_MS = 12000;
export const SCAN_FAILED = "The scan didn't finish";

export function errorMessage(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

export class UiStore {
  private state: UiState;
  private readonly listeners = new Set<() => void>();
  private nextToastId = 1;
  private readonly stream: FindingsStream;
  /** The newest settings asked for, while saves are still on their way. */
  private requestedSettings: Settings | null = null;
  private saves: Promise<unknown> = Promise.resolve();
  private savesQueued = 0;
  /** Set once start-up has begun; a second start does nothing. */
  started = false;

  constructor(state: UiState = initialState(), clock: StreamClock = pageClock) {
    this.state = state;
    this.stream = new FindingsStream((batch) => this.flushFindings(batch), clock);
  }

  get = (): UiState => this.state;

  set = (patch: Patch | ((s: UiState) => Patch)): void => {
    const change = typeof patch === "function" ? patch(this.state) : patch;
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => { this.listeners.delete(listener); };
  };

  // ---- findings and selection ---------------------------------------------

  allFindings(): Finding[] {
    return this.state.bundle?.report.findings ?? [];
  }

  selectedFindings(): Finding[] {
    const { selection } = this.state;
    return this.allFindings().filter((f) => selection.has(f.id));
  }

  toggleSelection(id: string): void {
    this.set((s) => {
      const selection = new Set(s.selection);
      if (!selection.delete(id)) selection.add(id);
      return { selection };
    });
  }

  setSelection(ids: Iterable<string>, on: boolean): void {
    this.set((s) => {
      const selection = new Set(s.selection);
      for (const id of ids) {
        if (on) selection.add(id);
        else selection.delete(id);
      }
      return { selection };
    });
  }

  clearSelection(): void {
    this.set({ selection: new Set() });
  }

  // ---- navigation ---------------------------------------------------------

  showView(view: ViewKey): void {
    this.set({ view, focus: null, reveal: null });
  }

  setZoom(zoom: Zoom | null): void {
    this.set({ zoom, focus: null });
  }

  zoomOut(): void {
    const { zoom } = this.state;
    if (!zoom) return;
    this.setZoom(zoom.project !== undefined ? { category: zoom.category } : null);
  }

  setQuickLook(id: string | null): void {
    this.set({ quickLook: id });
  }

  // ---- settings -----------------------------------------------------------

  /** Saves the settings with the patch merged in. Edits made before an
   *  earlier save has answered are merged into the newest requested settings
   *  and saves go out in order, so no edit undoes another. A patch that
   *  changes a list (the rules) is given as a function of those newest
   *  settings, so it edits the list with the earlier edits in it. */
  updateSettings(patch: Partial<Settings> | ((latest: Settings) => Partial<Settings>)): Promise<Settings | undefined> {
    const { api, settings } = this.state;
    if (!api || !settings) return Promise.resolve(undefined);
    const latest = this.requestedSettings ?? settings;
    const next: Settings = { ...latest, ...(typeof patch === "function" ? patch(latest) : patch) };
    this.requestedSettings = next;
    this.savesQueued += 1;
    const done = () => {
      this.savesQueued -= 1;
      if (this.savesQueued === 0) this.requestedSettings = null;
    };
    const save = this.saves.then(() => api.saveSettings(next)).then(
      (saved) => { done(); this.set({ settings: saved }); return saved; },
      (err: unknown) => { done(); throw err; },
    );
    this.saves = save.catch(() => undefined);
    return save;
  }

  connectionMbps(): number {
    const mbps = this.state.settings?.connectionMbps;
    return typeof mbps === "number" && mbps > 0 ? mbps : 100;
  }

  sendFeedback(): void {
    this.state.api?.sendFeedback().catch(() => undefined);
  }

  // ---- toasts -------------------------------------------------------------

  pushToast(toast: ToastInput, ms = DEFAULT_TOAST_MS): number {
    const id = this.nextToastId++;
    this.set((s) => ({ toasts: [...s.toasts.slice(-2), { ...toast, id }] }));
    if (ms > 0) setTimeout(() => this.dismissToast(id), ms);
    return id;
  }

  dismissToast(id: number): void {
    if (!this.state.toasts.some((t) => t.id === id)) return;
    this.set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
  }

  problem(title: string, err: unknown, ms = PROBLEM_TOAST_MS): void {
    this.pushToast({ tone: "problem", title, body: errorMessage(err) }, ms);
  }

  // ---- scans and progress -------------------------------------------------

  async startScan(): Promise<void> {
    const { api, busy } = this.state;
    if (!api || busy !== null) return;
    this.set({ job: newJob("scan", "Starting the scan", true), partial: null });
    try {
      const bundle = await api.scan();
      const findings = bundle.report.findings;
      const dormant = findings.filter((f) => f.status !== "ACTIVE").length;
      this.pushToast({
        tone: "info",
        title: `${formatBytes(bundle.report.summary.reclaimable_bytes)} safe to reclaim now`,
        body: `${countNoun(dormant, "dormant item")} found in ${(bundle.durationMs / 1000).toFixed(1)} s. Nothing was changed.`,
      });
    } catch (err) {
      this.problem(SCAN_FAILED, err);
    } finally {
      this.stream.reset();
      this.set({ job: null, partial: null });
    }
  }

  onProgress(payload: unknown): void {
    if (!payload || typeof payload !== "object") return;
    const ev = payload as ProgressEvent;
    if (ev.event === "findings") {
      const findings = ev["findings"];
      if (this.state.job?.live && Array.isArray(findings)) this.stream.push(findings as Finding[]);
      return;
    }
    this.set((s) => {
      const { job, consumed } = advanceJob(s.job, s.busy, ev);
      if (consumed === null) return { job };
      return { job, consumed: new Set([...s.consumed, consumed]) };
    });
  }

  private flushFindings(batch: Finding[]): void {
    if (!this.state.job?.live) return;
    this.set((s) => ({ partial: mergePartial(s.partial, batch) }));
  }

  onScan(bundle: ScanBundle): void {
    this.stream.reset();
    this.set((s) => {
      const ids = new Set(bundle.report.findings.map((f) => f.id));
      return {
        bundle,
        selection: new Set([...s.selection].filter((id) => ids.has(id))),
        consumed: new Set(),
        partial: null,
      };
    });
  }

  onBusy(busy: string | null): void {
    this.set((s) => ({
      busy,
      job: busy === null ? null : (s.job ?? newJob(busy, "Working")),
    }));
  }
}

export const store = new UiStore();

/** Reads one value of the store and re-renders when it changes (by identity).
 *  A selector may compute a new value; it runs again only when the state or
 *  the selector changes, and an equal result keeps the earlier value. */
export function useStore<T>(selector: (s: UiState) => T, from: UiStore = store): T {
  const cache = useRef<{ state: UiState; selector: (s: UiState) => T; value: T } | null>(null);
  const read = useCallback(() => {
    const state = from.get();
    const last = cache.current;
    if (last && last.state === state && last.selector === selector) return last.value;
    const value = selector(state);
    const kept = last && Object.is(last.value, value) ? last.value : value;
    cache.current = { state, selector, value: kept };
    return kept;
  }, [from, selector]);
  return useSyncExternalStore(from.subscribe, read, read);
}
