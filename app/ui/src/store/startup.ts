// Start-up of a page's store: choose the backend, take the application's
// state from `bootstrap`, follow its events and poll the disk.

import type { Backend } from "../backend/backend";
import { loadBackend } from "../boot/load";
import type { ScanBundle } from "../backend/model";
import { newJob } from "./job";
import { PROBLEM_TOAST_MS, SCAN_FAILED, type UiStore } from "./store";

export type WindowKind = "main" | "popover";

export const DISK_POLL_MS = 60_000;

export function subscribeEvents(s: UiStore, api: Backend, windowKind: WindowKind): () => void {
  const subs = [
    api.on("sorv://progress", (p) => s.onProgress(p)),
    api.on("sorv://scan", (p) => { if (p && typeof p === "object") s.onScan(p as ScanBundle); }),
    api.on("sorv://scan-started", () => s.set({ job: newJob("scan", "Starting the scan") })),
    api.on("sorv://scan-requested", () => { void s.startScan(); }),
    api.on("sorv://busy", (p) => {
      const busy = (p as { busy?: unknown } | null)?.busy;
      s.onBusy(typeof busy === "string" ? busy : null);
    }),
    api.on("sorv://disk", (p) => s.set({ disk: p as never })),
    api.on("sorv://surge", (p) => s.set({ surge: (p ?? null) as never })),
    api.on("sorv://cli", (p) => s.set({ cli: (p ?? null) as never })),
    api.on("sorv://settings", (p) => s.set({ settings: p as never })),
    api.on("sorv://actions", () => s.set((st) => ({ actionsVersion: st.actionsVersion + 1 }))),
    // A key outside the eight still lands in `view`; the app root shows the
    // overview for it.
    api.on("sorv://navigate", (p) => { if (typeof p === "string") s.showView(p as never); }),
    api.on("sorv://error", (p) => s.pushToast({ tone: "problem", title: SCAN_FAILED, body: String(p ?? "") }, PROBLEM_TOAST_MS)),
  ];
  if (windowKind === "main") {
    subs.push(api.on("sorv://open-reclaim", () =>
      s.set((st) => ({ view: "overview", focus: null, reclaimRequest: st.reclaimRequest + 1 }))));
  }
  return () => subs.forEach((end) => end());
}

export async function startStore(
  s: UiStore, windowKind: WindowKind, getBackend: () => Promise<Backend> = loadBackend,
): Promise<void> {
  if (s.started) return;
  s.started = true;
  const api = await getBackend();
  const boot = await api.bootstrap();
  s.set({
    api, ready: true, demo: api.demo, platform: boot.platform, home: boot.home,
    appVersion: boot.appVersion, settings: boot.settings, cli: boot.cli ?? null,
    bundle: boot.lastScan ?? null, disk: boot.disk ?? null, busy: boot.busy ?? null,
    surge: boot.surge ?? null, job: boot.busy ? newJob(boot.busy, "Working") : null,
  });
  subscribeEvents(s, api, windowKind);
  if (windowKind === "main") {
    api.whatsNew().then((from) => s.set({ whatsNewFrom: from ?? null }), () => undefined);
  }
  setInterval(() => {
    api.diskStatus().then((disk) => { if (disk) s.set({ disk }); }, () => undefined);
  }, DISK_POLL_MS);
}
