// The rest of the example machine besides its findings: settings, the
// command-line location, the disk and its 30-day series, the scan history
// and the cleanup history. Times are relative to the page's load.

import type {
  ActionItem, ActionRecord, Category, CliLocation, DiskStatus, Finding, ScanBundle,
  ScanSummary, Settings, Summary, Tier,
} from "../backend/model";
import type { Catalogue } from "./catalogue";
import { WORKTREE_NAMES } from "./catalogue";
import type { ParkMiller } from "./random";
import { GB } from "./time";

export const EXAMPLE_CLI: CliLocation = {
  path: "/opt/homebrew/bin/sorvane", version: "0.4.0", progress: true, source: "example",
};

export const EXAMPLE_APP_VERSION = "0.1.3";

export function exampleSettings(createdAtMs: number): Settings {
  return {
    roots: [], dormantDays: 30, cliPath: null, alertFreePercent: 10, alerts: true,
    autoScanHours: 24, github: true, connectionMbps: 100, onboarded: true, scanProtected: false,
    rules: [{
      id: "default-caches", enabled: true, scopes: ["caches"], includeExpensive: false,
      olderThanDays: 14, schedule: { every: "weekly", weekday: 0, hour: 3, minute: 0 },
      lastRun: Math.floor(createdAtMs / 1000) - 259_200,
    }],
  };
}

const TOTAL = 494 * GB;
const RATE = 9.3 * GB;

/** The disk and its series; draws 121 numbers. */
export function exampleDisk(rng: ParkMiller, t0: number): DiskStatus {
  const free = 56 * GB;
  const series: [number, number][] = [];
  let used = 371 * GB;
  for (let step = 120; step >= 0; step -= 1) {
    const age = step / 4;
    used += 2.25 * GB * (0.6 + rng.next() * 0.8) * 0.25;
    if (age === 9) used += 19.9 * GB;
    if (age === 17) used -= 24 * GB;
    series.push([Math.round(t0 / 1000 - age * 86400), Math.min(used, TOTAL)]);
  }
  const shift = 438 * GB - series[series.length - 1]![1];
  for (const point of series) point[1] = Math.round(point[1] + shift);
  return {
    total: TOTAL, free, usedPercent: (100 * 438) / 494, ratePerDay: RATE,
    daysToFull: free / RATE, series,
  };
}

export function exampleScanHistory(t0: number): ScanSummary[] {
  const out: ScanSummary[] = [];
  for (let n = 0; n <= 9; n += 1) {
    const f = 1 + 0.09 * n;
    out.push({
      ts: Math.round(t0 / 1000 - (9 - n) * 7 * 86400),
      reclaimable: Math.round(118 * GB * f),
      byTier: { regenerable: Math.round(41 * GB * f), regenerable_expensive: Math.round(77 * GB * f), review: 14 * GB },
      byCategory: {
        worktrees: Math.round(9 * GB * f * f), artifacts: Math.round(34 * GB * f), ai_models: (70 + 2 * n) * GB,
        xcode: 41 * GB, package_caches: (28 + n) * GB, containers: 14 * GB, editors: 2.6 * GB, android: 7.2 * GB,
      },
      findings: 120 + 6 * n,
      durationMs: 20_000,
    });
  }
  return out;
}

export const exampleLogPath = (home: string) => `${home}/Library/Logs/sorvane/actions.log`;

function historyItem(home: string, name: string, category: Category, path: string, gb: number, trashAs: string | null): ActionItem {
  const size = Math.round(gb * GB);
  return {
    id: `${name}:${path}`, name, category, tier: "regenerable", path, sizeBytes: size,
    outcome: "done", freedBytes: size,
    destination: trashAs ? "Trash" : "command",
    message: trashAs ? "moved to the Trash" : "command succeeded",
    trashed: trashAs ? [{ original: path, location: `${home}/.local/share/Trash/files/${trashAs}` }] : [],
  };
}

function record(id: string, ts: number, trigger: ActionRecord["trigger"], items: ActionItem[], home: string, extra: Partial<ActionRecord> = {}): ActionRecord {
  return {
    id, ts, trigger, ruleId: null, freedBytes: items.reduce((sum, it) => sum + it.freedBytes, 0),
    items, undoneAt: null, logPath: exampleLogPath(home), findings: [], ...extra,
  };
}

export function exampleHistory(t0: number, home: string): ActionRecord[] {
  const s = Math.round(t0 / 1000);
  const hour = 3600;
  const b = `${home}/code/shop/.claude/worktrees/${WORKTREE_NAMES.b}`;
  const e = `${home}/code/api/.claude/worktrees/${WORKTREE_NAMES.e}`;
  const extTs = s - 26 * hour;
  return [
    record(`ext:${extTs}:claude-code`, extTs, "external", [
      historyItem(home, "node_modules", "artifacts", `${b}/node_modules`, 3.1, "node_modules 2"),
      historyItem(home, ".next", "artifacts", `${b}/.next`, 0.9, ".next"),
      historyItem(home, "target", "artifacts", `${e}/target`, 0.6, "target 3"),
    ], home, { actor: "claude-code" }),
    record("demo-3", s - 3 * 86400 - 2 * hour, "rule", [
      historyItem(home, "npm cache", "package_caches", `${home}/.npm/_cacache`, 5.1, null),
      historyItem(home, "Go build cache", "package_caches", `${home}/Library/Caches/go-build`, 2.3, null),
    ], home, { ruleId: "default-caches" }),
    record("demo-2", s - 10 * 86400, "manual", [
      historyItem(home, "target", "artifacts", `${home}/code/cli-tools-old/target`, 6.3, "target"),
      historyItem(home, "node_modules", "artifacts", `${home}/code/landing-2023/node_modules`, 4.9, "node_modules"),
    ], home),
    record("demo-1", s - 17 * 86400, "manual", [
      historyItem(home, "Xcode DerivedData", "xcode", `${home}/Library/Developer/Xcode/DerivedData`, 24, "DerivedData"),
    ], home),
  ];
}

/** The report's totals, computed as the command-line program does. */
export function summarize(findings: Finding[]): Summary {
  const byTier: Record<Tier, number> = { regenerable: 0, regenerable_expensive: 0, review: 0 };
  const byCategory: Partial<Record<Category, number>> = {};
  let reclaimable = 0;
  for (const f of findings) {
    if (f.status === "REMOVABLE") reclaimable += f.size_bytes;
    if (f.status === "ACTIVE") continue;
    byTier[f.tier] += f.size_bytes;
    byCategory[f.category] = (byCategory[f.category] ?? 0) + f.size_bytes;
  }
  return { reclaimable_bytes: reclaimable, by_tier: byTier, by_category: byCategory };
}

function copyFinding(f: Finding): Finding {
  return { ...f, details: structuredClone(f.details), cleanup: f.cleanup ? structuredClone(f.cleanup) : null };
}

/** A fresh bundle from copies of the catalogue. */
export function exampleBundle(cat: Catalogue): ScanBundle {
  const findings = cat.findings.map(copyFinding);
  return {
    report: {
      schema_version: 1, tool_version: "0.4.0", scanned_roots: [cat.home], dormant_after_days: 30,
      summary: summarize(findings), findings, stale_metadata: [],
    },
    agents: structuredClone(cat.agents),
    scannedAt: Math.round(cat.t0 / 1000) - 180,
    durationMs: 21_400,
    warnings: [],
    cliVersion: "0.4.0",
  };
}

