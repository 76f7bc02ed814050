// A simulated machine behind the same interface as the desktop application:
// every view works on it unchanged. Scans, cleanups, undo and rule runs are
// timed simulations that emit the same progress events the real program
// does. Nothing on disk is read or changed.

import type { Backend, EventHandler, Unsubscribe, UpdateHandle } from "../backend/backend";
import type {
  ActionItem, ActionRecord, BootstrapReply, DiskStatus, Finding, InspectReport, ReclaimRequest,
  ScanBundle, ScanSummary, Settings, Surge, Tier, UndoReport, ViewKey,
} from "../backend/model";
import { baseName, isTrashLike } from "../vocab/format";
import { buildCatalogue, EXAMPLE_HOME, type Catalogue } from "./catalogue";
import {
  EXAMPLE_APP_VERSION, EXAMPLE_CLI, exampleBundle, exampleDisk, exampleHistory, exampleLogPath,
  exampleScanHistory, exampleSettings, summarize,
} from "./machine";
import { ParkMiller } from "./random";
import { nextRuleRun, ruleFindings } from "./rules";
import { GB, SCRIPT_LOADED_AT } from "./time";

/** What one page shares between every use of the example machine: its load
 *  time, its generator and the catalogue built from them. */
export interface ExamplePage {
  t0: number;
  rng: ParkMiller;
  catalogue: Catalogue;
}

export function newExamplePage(t0: number): ExamplePage {
  const rng = new ParkMiller();
  return { t0, rng, catalogue: buildCatalogue(rng, t0) };
}

let thisPage: ExamplePage | null = null;
export function examplePage(): ExamplePage {
  thisPage ??= newExamplePage(SCRIPT_LOADED_AT);
  return thisPage;
}

/** A fresh scan of the example machine (the welcome screen's sample). */
export function exampleScan(page: ExamplePage = examplePage()): ScanBundle {
  return exampleBundle(page.catalogue);
}

/** The three application events that still reach the page in example-data
 *  mode: they steer the window, they carry no data of the machine. */
export const APP_EVENTS_IN_EXAMPLE_MODE = ["sorv://navigate", "sorv://scan-requested", "sorv://open-reclaim"];

export const SURGE: Surge = { ratePerSec: 31_000_000, minutesToFull: 14, free: 26 * GB };
export const FEEDBACK_MAILTO = "mailto:feedback@sorvane.dev?subject=sorvane%20feedback";

export interface ExampleOptions {
  page?: ExamplePage;
  /** The desktop application's backend when the page runs inside it. */
  shell?: Backend | null;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
  chance?: () => number;
  query?: string;
  userAgent?: string;
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function busyText(busy: string): string {
  return `sorvane is busy (${busy}); try again when it finishes`;
}

const SCAN_PHASES: [phase: string, label: string, total: number | null][] = [
  ["walk", "Looking for repositories in ~", null],
  ["analyze", "Reading git state and sizes", 28],
  ["ignore-check", "Checking ignored artifacts", 44],
  ["artifacts", "Measuring project artifacts", null],
];

const INSPECT_CHILDREN: Record<string, string[]> = {
  node_modules: ["@next", "typescript", "esbuild", "@swc", "react-dom", "@img", "prettier", "lodash", "rxjs", "date-fns"],
  target: ["debug", "release", ".rustc_info.json", "CACHEDIR.TAG"],
  ".venv": ["lib", "bin", "share", "include", "pyvenv.cfg"],
  worktree: ["node_modules", ".next", "src", "public", "package.json", ".git"],
  "xcode-deriveddata": ["App-abcdefgh", "Widgets-ijklmnop", "ModuleCache.noindex", "SymbolCache.noindex"],
};
const OTHER_CHILDREN = ["blobs", "manifests", "cache", "tmp"];

/** The git-ignored build output inside an example worktree (the folders its
 *  inspect listing holds), with each one's share of the worktree's
 *  `artifact_bytes`, as a strip moves them to the Trash. */
const STRIP_FOLDERS: [name: string, tier: Tier, weight: number][] = [
  ["node_modules", "regenerable_expensive", 1],
  [".next", "regenerable", 0.55],
];

/** One step of a simulated cleanup: the history item it writes, and the
 *  finding it takes away (or, stripping, the worktree it shrinks). */
interface Step {
  item: ActionItem;
  finding: Finding;
}

type Busy = "scan" | "reclaim" | "rule";

export class ExampleBackend implements Backend {
  readonly demo = true;

  private readonly page: ExamplePage;
  private readonly home = EXAMPLE_HOME;
  private readonly shell: Backend | null;
  private readonly now: () => number;
  private readonly sleep: (ms: number) => Promise<void>;
  private readonly chance: () => number;
  private readonly query: string;
  private readonly userAgent: string;
  private readonly handlers = new Map<string, Set<EventHandler>>();

  private bundle: ScanBundle;
  private settings: Settings;
  private disk: DiskStatus;
  private history: ActionRecord[];
  private readonly scans: ScanSummary[];
  private busy: Busy | null = null;
  /** False until the first scan when the page asks for a machine that was
   *  never scanned ("noscan" in the query). */
  private scanned: boolean;
  /** Findings each simulated cleanup took away, by record id. */
  private readonly taken = new Map<string, Finding[]>();
  /** Build output each simulated strip freed, by record id, then worktree id:
   *  a later scan still finds those worktrees that much smaller. */
  private readonly strips = new Map<string, Map<string, number>>();

  constructor(opts: ExampleOptions = {}) {
    this.page = opts.page ?? examplePage();
    this.shell = opts.shell ?? null;
    this.now = opts.now ?? Date.now;
    this.sleep = opts.sleep ?? defaultSleep;
    this.chance = opts.chance ?? Math.random;
    this.query = opts.query ?? (typeof location !== "undefined" ? location.search : "");
    this.userAgent = opts.userAgent ?? (typeof navigator !== "undefined" ? navigator.userAgent : "");
    const { t0, rng, catalogue } = this.page;
    this.bundle = exampleBundle(catalogue);
    this.settings = exampleSettings(this.now());
    this.disk = exampleDisk(rng, t0);
    this.history = exampleHistory(t0, this.home);
    this.scans = exampleScanHistory(t0);
    this.scanned = !this.query.includes("noscan");
  }

  // ---- events -------------------------------------------------------------

  on(event: string, handler: EventHandler): Unsubscribe {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    set.add(handler);
    const fromApp = this.shell && APP_EVENTS_IN_EXAMPLE_MODE.includes(event) ? this.shell.on(event, handler) : null;
    return () => {
      set.delete(handler);
      fromApp?.();
    };
  }

  private emit(event: string, payload?: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  private progress(started: number, fields: Record<string, unknown>): void {
    this.emit("sorv://progress", { type: "progress", elapsed_ms: this.now() - started, ...fields });
  }

  private setBusy(busy: Busy | null): void {
    this.busy = busy;
    this.emit("sorv://busy", { busy });
  }

  /** Publishes a new bundle object: the page's store may still hold the old
   *  one, which must never change under it. */
  private publishScan(findings: Finding[] = this.bundle.report.findings): void {
    this.bundle = { ...this.bundle, report: { ...this.bundle.report, findings, summary: summarize(findings) } };
    this.emit("sorv://scan", this.bundle);
  }

  private nowSeconds(): number {
    return Math.floor(this.now() / 1000);
  }

  // ---- reads --------------------------------------------------------------

  async bootstrap(): Promise<BootstrapReply> {
    return {
      settings: this.settings,
      cli: EXAMPLE_CLI,
      platform: this.userAgent.includes("Linux") ? "linux" : "macos",
      home: this.home,
      appVersion: EXAMPLE_APP_VERSION,
      lastScan: this.scanned ? this.bundle : null,
      disk: this.disk,
      busy: this.busy,
      surge: this.query.includes("surge") ? SURGE : null,
    };
  }

  async saveSettings(settings: Settings): Promise<Settings> {
    this.settings = settings;
    this.emit("sorv://settings", settings);
    return settings;
  }

  async locateCli() { return EXAMPLE_CLI; }
  async cancel() { return false; }
  async listActions() { return this.history; }
  async actionHistory() { return { records: this.history, olderNotRead: false }; }
  async scanHistory() { return this.scans; }
  async diskStatus() { return this.disk; }
  async whatsNew() { return this.query.includes("whatsnew") ? "0.1.2" : null; }
  async dismissWhatsNew() {}
  async openPrivacySettings() {}
  async reveal(_path: string) {}
  async quit() {}
  async checkUpdate(): Promise<UpdateHandle | null> { return null; }

  async ruleSchedule(): Promise<Record<string, number>> {
    const now = this.now();
    return Object.fromEntries((this.settings.rules ?? []).map((r) => [r.id, nextRuleRun(r.schedule, now)]));
  }

  async inspect(path: string): Promise<InspectReport> {
    await this.sleep(250);
    const finding = this.bundle.report.findings.find((f) => f.path === path);
    if (!finding) throw "only items from the last scan can be inspected";
    const names = INSPECT_CHILDREN[finding.kind] ?? OTHER_CHILDREN;
    const weights = names.map((_, k) => 0.55 ** k);
    const sum = weights.reduce((a, b) => a + b, 0);
    const children = names.map((name, k) => ({
      name, bytes: Math.round((finding.size_bytes * weights[k]!) / sum), dir: !name.includes("."),
    }));
    return { path, children, totalChildren: children.length, otherBytes: 0, partial: false };
  }

  async measureConnection(): Promise<number> {
    await this.sleep(1800);
    return 240;
  }

  // ---- window and desktop -------------------------------------------------

  async showMain(view?: ViewKey | null): Promise<void> {
    if (view) this.emit("sorv://navigate", view);
  }

  async sendFeedback(): Promise<void> {
    if (this.shell) return this.shell.sendFeedback();
    openLink(FEEDBACK_MAILTO);
  }

  async openReclaim(): Promise<void> {
    if (this.shell) return this.shell.openReclaim();
    this.emit("sorv://navigate", "overview");
    this.emit("sorv://open-reclaim");
  }

  async openUrl(url: string): Promise<void> {
    window.open(url, "_blank", "noopener,noreferrer");
  }

  async copyPng(bytes: Uint8Array): Promise<void> {
    if (this.shell) return this.shell.copyPng(bytes);
    const blob = new Blob([bytes as BlobPart], { type: "image/png" });
    await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
  }

  async savePng(bytes: Uint8Array, name: string): Promise<boolean> {
    if (this.shell) return this.shell.savePng(bytes, name);
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "image/png" }));
    openLink(url, name);
    setTimeout(() => URL.revokeObjectURL(url), 1000);
    return true;
  }

  // ---- simulations --------------------------------------------------------

  async scan(): Promise<ScanBundle> {
    if (this.busy) throw busyText(this.busy);
    this.setBusy("scan");
    const started = this.now();
    const fresh = exampleBundle(this.page.catalogue);
    const gone = new Set([...this.taken.values()].flat().map((f) => f.id));
    fresh.report.findings = fresh.report.findings.filter((f) => !gone.has(f.id)).map((f) => {
      const freed = [...this.strips.values()].reduce((n, m) => n + (m.get(f.id) ?? 0), 0);
      return freed > 0 ? stripped(f, freed) : f;
    });

    const groups = new Map<string, Finding[]>();
    for (const f of fresh.report.findings) {
      const key = f.category === "worktrees" || f.category === "artifacts" ? f.category : f.kind;
      groups.set(key, [...(groups.get(key) ?? []), f]);
    }
    const machineWide = [...groups.keys()].filter((k) => k !== "worktrees" && k !== "artifacts");
    const report = (id: string) => {
      const list = groups.get(id);
      if (!list) return;
      const category = list[0]!.category;
      this.progress(started, { event: "detector", id, category, findings: list.length, error: null });
      this.progress(started, { event: "findings", id, category, findings: list });
    };

    for (const [phase, label, total] of SCAN_PHASES) {
      this.progress(started, { event: "phase_start", phase, label, total });
      const n = total ?? 14;
      const step = Math.max(1, Math.round(n / 10));
      for (let k = 1; k <= n; k += step) {
        await this.sleep(140);
        this.progress(started, { event: "advance", phase, done: total === null ? k * 1873 : k, total });
        if (this.chance() < 0.6 && machineWide.length > 0) report(machineWide.shift()!);
      }
      this.progress(started, { event: "phase_finish", phase });
    }
    while (machineWide.length > 0) {
      report(machineWide.shift()!);
      await this.sleep(90);
    }
    for (const id of ["worktrees", "artifacts"]) {
      report(id);
      await this.sleep(450);
    }
    this.progress(started, { event: "message", message: "Matching worktrees to agent sessions" });
    await this.sleep(350);

    this.bundle = { ...fresh, scannedAt: this.nowSeconds() };
    this.scanned = true;
    this.publishScan(fresh.report.findings);
    this.setBusy(null);
    return this.bundle;
  }

  async reclaim(req: ReclaimRequest): Promise<ActionRecord> {
    const wanted = new Set(req.ids);
    const strip = req.stripArtifacts;
    return this.cleanup("reclaim", strip, () => {
      const found = this.bundle.report.findings.filter((f) => wanted.has(f.id) || wanted.has(f.path));
      return strip ? found.flatMap((f) => this.stripSteps(f)) : found.map((f) => ({ item: this.actionItem(f), finding: f }));
    });
  }

  async runRule(id: string): Promise<ActionRecord> {
    if (this.busy) throw busyText(this.busy);
    const rule = (this.settings.rules ?? []).find((r) => r.id === id);
    if (!rule) throw "no such rule";
    const rec = await this.cleanup("rule", false, () => ruleFindings(rule, this.bundle.report.findings, this.now())
      .map((f) => ({ item: this.actionItem(f), finding: f })), id);
    // As the application does after a run: the rule's last run is now.
    const ts = this.nowSeconds();
    this.settings = { ...this.settings, rules: (this.settings.rules ?? []).map((r) => (r.id === id ? { ...r, lastRun: ts } : r)) };
    this.emit("sorv://settings", this.settings);
    return rec;
  }

  /** One simulated cleanup: re-check, plan, each step in turn, then the
   *  history, the disk and the scan follow. `plan` runs after the re-check,
   *  on the bundle as it is then. */
  private async cleanup(busy: Busy, strip: boolean, plan: () => Step[], ruleId: string | null = null): Promise<ActionRecord> {
    if (this.busy) throw busyText(this.busy);
    this.setBusy(busy);
    const started = this.now();
    this.progress(started, { event: "phase_start", phase: "walk", label: "Re-checking every item before touching it", total: null });
    await this.sleep(700);
    const steps = plan();
    this.progress(started, { event: "plan", items: steps.length, bytes: steps.reduce((s, st) => s + st.item.sizeBytes, 0) });

    const ts = this.nowSeconds();
    const rec: ActionRecord = {
      id: this.recordId(ts), ts, trigger: ruleId === null ? "manual" : "rule", ruleId, freedBytes: 0, items: [],
      undoneAt: null, logPath: exampleLogPath(this.home), findings: [],
    };
    for (const [k, { item }] of steps.entries()) {
      await this.sleep(Math.min(260, 1600 / steps.length));
      rec.items.push(item);
      rec.freedBytes += item.freedBytes;
      this.progress(started, {
        event: "item", index: k, total: steps.length, id: item.id,
        result: { outcome: "done", freed_bytes: item.freedBytes, message: "" },
      });
    }

    let findings: Finding[];
    if (strip) {
      const freed = new Map<string, number>();
      for (const { item, finding } of steps) freed.set(finding.id, (freed.get(finding.id) ?? 0) + item.freedBytes);
      if (freed.size > 0) this.strips.set(rec.id, freed);
      findings = this.bundle.report.findings.map((f) => (freed.has(f.id) ? stripped(f, freed.get(f.id)!) : f));
    } else {
      const taken = steps.map((st) => st.finding);
      const picked = new Set(taken.map((f) => f.id));
      this.taken.set(rec.id, taken);
      findings = this.bundle.report.findings.filter((f) => !picked.has(f.id));
    }
    this.history = [rec, ...this.history];
    this.changeFree(rec.freedBytes, ts);

    this.publishScan(findings);
    this.emit("sorv://actions");
    this.emit("sorv://disk", this.disk);
    this.setBusy(null);
    return rec;
  }

  /** "example-{ts}", made unique: two cleanups in one second must not share
   *  an id, or Undo would find the wrong one. */
  private recordId(ts: number): string {
    const base = `example-${ts}`;
    let id = base;
    for (let n = 2; this.history.some((r) => r.id === id); n += 1) id = `${base}-${n}`;
    return id;
  }

  private actionItem(f: Finding): ActionItem {
    const base = {
      id: f.id, name: typeof f.details["name"] === "string" ? f.details["name"] : f.kind,
      category: f.category, tier: f.tier, path: f.path, sizeBytes: f.size_bytes,
      outcome: "done" as const, freedBytes: f.size_bytes,
    };
    if (f.kind === "worktree") {
      return { ...base, destination: "git worktree remove", message: "removed with `git worktree remove` and pruned; the branch is kept", trashed: [] };
    }
    if (isTrashLike(f)) return { ...base, ...this.trashed(f.path) };
    return { ...base, destination: "command", message: "command succeeded", trashed: [] };
  }

  private trashed(path: string): Pick<ActionItem, "destination" | "message" | "trashed"> {
    return { destination: "Trash", message: "moved to the Trash", trashed: [{ original: path, location: `${this.home}/.local/share/Trash/files/${baseName(path)}` }] };
  }

  /** A strip moves each build-output folder inside the worktree to the
   *  Trash as an item of its own, as the command-line program does; a
   *  worktree with no build output left gives none. */
  private stripSteps(worktree: Finding): Step[] {
    const total = typeof worktree.details["artifact_bytes"] === "number" ? worktree.details["artifact_bytes"] : 0;
    if (total <= 0) return [];
    const sum = STRIP_FOLDERS.reduce((s, [, , w]) => s + w, 0);
    let left = total;
    return STRIP_FOLDERS.map(([name, tier, weight], k) => {
      const bytes = k === STRIP_FOLDERS.length - 1 ? left : Math.round((total * weight) / sum);
      left -= bytes;
      const path = `${worktree.path}/${name}`;
      const item: ActionItem = {
        id: `${name}:${path}`, name, category: "worktrees", tier, path, sizeBytes: bytes,
        outcome: "done", freedBytes: bytes, ...this.trashed(path),
      };
      return { item, finding: worktree };
    });
  }

  private changeFree(delta: number, ts: number | null): void {
    const { total } = this.disk;
    const free = this.disk.free + delta;
    const series = ts === null ? this.disk.series : [...this.disk.series, [ts, total - free] as [number, number]];
    this.disk = {
      ...this.disk, free, usedPercent: (100 * (total - free)) / total, series,
      daysToFull: ts !== null && this.disk.ratePerDay ? free / this.disk.ratePerDay : this.disk.daysToFull,
    };
  }

  async undo(id: string): Promise<UndoReport> {
    const rec = this.history.find((r) => r.id === id);
    if (!rec) throw "that cleanup isn't in the history any more";
    if (rec.undoneAt !== null) throw "already undone";
    const back = rec.items.filter((it) => it.trashed.length > 0);
    if (back.length === 0) throw "nothing in this cleanup went to the Trash, so there is nothing to put back";

    const now = this.nowSeconds();
    // As the app does: every entry back is marked, the record undone.
    const items = rec.items.map((it) => ({ ...it, trashed: it.trashed.map((t) => ({ ...t, backAt: now })) }));
    this.history = this.history.map((r) => (r === rec ? { ...r, items, undoneAt: now } : r));
    const backIds = new Set(back.map((it) => it.id));
    const remembered = this.taken.get(id) ?? [];
    const returning = remembered.filter((f) => backIds.has(f.id));
    this.taken.set(id, remembered.filter((f) => !backIds.has(f.id)));
    const bytes = back.reduce((s, it) => s + it.freedBytes, 0);
    this.changeFree(-bytes, null);

    // Build output put back from a strip makes its worktree whole again.
    const regrown = (f: Finding): Finding => {
      if (f.kind !== "worktree") return f;
      const inside = back.filter((it) => it.category === "worktrees" && it.path.startsWith(`${f.path}/`));
      if (inside.length === 0) return f;
      const n = inside.reduce((s, it) => s + it.freedBytes, 0);
      const had = typeof f.details["artifact_bytes"] === "number" ? f.details["artifact_bytes"] : 0;
      return { ...f, size_bytes: f.size_bytes + n, details: { ...f.details, artifact_bytes: had + n } };
    };
    this.strips.delete(id);
    this.publishScan([...this.bundle.report.findings.map(regrown), ...returning]);
    this.emit("sorv://actions");
    this.emit("sorv://disk", this.disk);
    return { restored: back.length, restoredIds: back.map((it) => it.id), restoredBytes: bytes, problems: [] };
  }
}

/** A worktree less `bytes` of its build output. */
function stripped(f: Finding, bytes: number): Finding {
  const had = typeof f.details["artifact_bytes"] === "number" ? f.details["artifact_bytes"] : 0;
  return { ...f, size_bytes: f.size_bytes - bytes, details: { ...f.details, artifact_bytes: Math.max(0, had - bytes) } };
}

function openLink(href: string, download?: string): void {
  const a = document.createElement("a");
  a.href = href;
  if (download) a.download = download;
  a.rel = "noopener";
  document.body.appendChild(a);
  a.click();
  a.remove();
}
