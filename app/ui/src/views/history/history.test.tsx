// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, test } from "vitest";
import type { Backend } from "../../backend/backend";
import type { ActionItem, ActionRecord, DiskStatus, Rule, ScanSummary } from "../../backend/model";
import { initialState, UiStore } from "../../store/store";
import { diskGeometry } from "./diskChart";
import { DORMANT_ORDER, dormantColumns } from "./DormantByKindChart";
import {
  canUndo, compactBytes, OLDER_NOT_READ, countText, headSentence, itemNames, keptBytes, recordTitle, skippedText, weekBuckets, weekLabel,
} from "./historyData";
import { HistoryView } from "./HistoryView";
import { inDesktopTrash } from "../../reclaim/undoCleanup";
import { formatBytes } from "../../vocab/format";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const NOW = 1_741_773_600; // 2025-03-12 10:00 UTC
const WEEK = 604_800;
const GB = 1e9;

function item(name: string, over: Partial<ActionItem> = {}): ActionItem {
  return {
    id: name, name, category: "artifacts", tier: "regenerable", path: `/home/me/code/${name}`, sizeBytes: 1,
    outcome: "done", freedBytes: 1, destination: "Trash", message: "", trashed: [{ original: "/x", location: `/home/me/.local/share/Trash/files/${name || "item"}` }],
    ...over,
  };
}

function rec(over: Partial<ActionRecord> = {}): ActionRecord {
  return {
    id: "r", ts: NOW - 3600, trigger: "manual", ruleId: null, freedBytes: GB, items: [item("node_modules")],
    undoneAt: null, logPath: null, findings: [], ...over,
  };
}

const rules: Rule[] = [{
  id: "caches", enabled: true, scopes: ["caches", "artifacts"], includeExpensive: false, olderThanDays: 14,
  schedule: { every: "weekly", weekday: 0, hour: 3, minute: 0 }, lastRun: null,
}];

describe("weekly buckets", () => {
  test.each([
    ["just now, by hand", rec({ ts: NOW }), 7, "hand"],
    ["one second short of a week", rec({ ts: NOW - WEEK + 1 }), 7, "hand"],
    ["exactly a week old falls in -1w", rec({ ts: NOW - WEEK }), 6, "hand"],
    ["seven weeks old is the oldest bar", rec({ ts: NOW - 7 * WEEK - 5, trigger: "rule" }), 0, "rules"],
    ["ahead of now counts this week", rec({ ts: NOW + 3 * 86_400, trigger: "external" }), 7, "agents"],
  ] as const)("%s", (_name, r, index, who) => {
    const buckets = weekBuckets([r], NOW);
    expect(buckets[index]![who]).toBe(GB);
    expect(buckets.reduce((n, b) => n + b.total, 0)).toBe(GB);
  });

  test("eight weeks out and undone records are left out", () => {
    const out = weekBuckets([rec({ ts: NOW - 8 * WEEK }), rec({ ts: NOW - 60, undoneAt: NOW })], NOW);
    expect(out.every((b) => b.total === 0)).toBe(true);
  });

  test("labels and compact totals", () => {
    expect([0, 1, 6, 7].map(weekLabel)).toEqual(["-7w", "-6w", "-1w", "this wk"]);
    expect([1.2 * GB, 0, 999].map(compactBytes)).toEqual(["1.2GB", "0B", "999B"]);
  });
});

/** The overview's Reclaim of the issue: a tool's cache command, three
 *  worktrees removed through git (one with an ignored file moved to the
 *  Trash first), two folders to the Trash, uv and go caches: 111 MB. */
function mixedCleanup(over: Partial<ActionRecord> = {}, back: readonly boolean[] = [false, false, false]): ActionRecord {
  const MB = 1e6;
  const trash = (name: string, i: number) => [{ original: `/home/me/code/${name}`, location: `/home/me/.local/share/Trash/files/${name}`, backAt: back[i] ? NOW : null }];
  const items = [
    item("npm", { category: "package_caches", freedBytes: 40 * MB, destination: "command", trashed: [] }),
    item("wt-a", { category: "worktrees", freedBytes: 12 * MB, destination: "git worktree remove", trashed: trash(".env", 2) }),
    item("wt-b", { category: "worktrees", freedBytes: 10 * MB, destination: "git worktree remove", trashed: [] }),
    item("wt-c", { category: "worktrees", freedBytes: 8 * MB, destination: "git worktree remove", trashed: [] }),
    item("dist", { freedBytes: 9.6 * MB, trashed: trash("dist", 0) }),
    item("build", { freedBytes: 7 * MB, trashed: trash("build", 1) }),
    item("uv", { category: "package_caches", freedBytes: 12 * MB, destination: "command", trashed: [] }),
    item("go", { category: "package_caches", freedBytes: 12.4 * MB, destination: "command", trashed: [] }),
    item("gone", { outcome: "skipped", freedBytes: 0, trashed: [] }),
  ];
  return rec({ freedBytes: 111 * MB, items, ...over });
}

describe("totals after an undo", () => {
  const MB = 1e6;
  test.each([
    ["not undone", mixedCleanup(), 111 * MB],
    ["undone: the two Trash moves came back", mixedCleanup({ undoneAt: NOW }, [true, true, true]), 94.4 * MB],
    ["undone by a version that marked no entry", mixedCleanup({ undoneAt: NOW }), 94.4 * MB],
    ["partly undone: one folder back", mixedCleanup({}, [true, false, false]), 101.4 * MB],
    ["only the worktree's ignored file back", mixedCleanup({}, [false, false, true]), 111 * MB],
  ] as const)("%s", (_name, r, kept) => {
    expect(keptBytes(r)).toBeCloseTo(kept, 0);
    const week = weekBuckets([r], NOW);
    expect(week[7]!.hand).toBeCloseTo(kept, 0);
    expect(week.reduce((n, b) => n + b.total, 0)).toBeCloseTo(kept, 0);
    expect(headSentence([r])).toBe(
      `${formatBytes(kept)} reclaimed across 1 cleanup. Anything that went to the Trash can be put back from here, as long as the Trash hasn't been emptied.`,
    );
  });

  test("an item of several entries keeps the share of those that did not come back", () => {
    const two = [{ original: "/a", location: "/T/files/a", backAt: NOW }, { original: "/b", location: "/T/files/b", backAt: null }];
    expect(keptBytes(rec({ freedBytes: 11, items: [item("x", { freedBytes: 11, trashed: two })] }))).toBe(6);
  });
});

describe("record titles and lines", () => {
  const failed = (n: string) => item(n, { outcome: "failed", trashed: [] });
  test.each([
    ["by hand", rec(), "Reclaimed by hand", " · 1 item", null, "node_modules", true],
    ["a rule still set", rec({ trigger: "rule", ruleId: "caches" }), "Rule: caches + artifacts", " · 1 item", null, "node_modules", true],
    ["a deleted rule", rec({ trigger: "rule", ruleId: "gone" }), "Scheduled rule", " · 1 item", null, "node_modules", true],
    ["terminal without actor", rec({ trigger: "external", items: [item("a"), item("b")] }), "Terminal (sorvane clean)", " · 2 items", null, "a, b", true],
    ["terminal actor", rec({ trigger: "external", actor: "terminal" }), "Terminal (sorvane clean)", " · 1 item", null, "node_modules", true],
    ["an agent", rec({ trigger: "external", actor: "codex", items: [item("a"), item("b")] }), "Codex tidied 2 items", null, null, "a, b", true],
    ["an unknown agent", rec({ trigger: "external", actor: "aider" }), "aider tidied 1 item", null, null, "node_modules", true],
    ["the app's own run, unrecorded", rec({ trigger: "external", actor: "app", items: [item("a"), item("b")] }), "Cleanup by the app (not recorded)", " · 2 items", null, "a, b", true],
    ["all failed", rec({ items: [failed("a"), failed("b")] }), "Reclaimed by hand", " · 0 items", " · 2 skipped", "", false],
    ["tool cleanup", rec({ items: [item("npm", { trashed: [] })] }), "Reclaimed by hand", " · 1 item", null, "npm", false],
    ["unknown Trash place", rec({ items: [item("a", { trashed: [{ original: "/a", location: null }] })] }), "Reclaimed by hand", " · 1 item", null, "a", false],
    ["into a folder used as the Trash", rec({ items: [item("a", { destination: "/tmp/trash/a", trashed: [{ original: "/a", location: "/tmp/trash/a" }] })] }), "Reclaimed by hand", " · 1 item", null, "a", false],
    ["the app's own run into a folder Trash", rec({ trigger: "external", actor: "app", items: [item("a", { trashed: [{ original: "/a", location: "/srv/t/files/a" }] })] }), "Cleanup by the app (not recorded)", " · 1 item", null, "a", false],
    ["six names", rec({ items: ["a", "b", "c", "d", "e", "f"].map((n) => item(n)).concat(failed("g")) }),
      "Reclaimed by hand", " · 6 items", " · 1 skipped", "a, b, c, d, +2 more", true],
    ["an empty name shows the path's last part", rec({ items: [item("", { path: "/p/q/target" })] }), "Reclaimed by hand", " · 1 item", null, "target", true],
  ] as const)("%s", (_name, r, title, count, skipped, names, undo) => {
    expect(recordTitle(r, rules)).toBe(title);
    expect(countText(r)).toBe(count);
    expect(skippedText(r)).toBe(skipped);
    expect(itemNames(r)).toBe(names);
    expect(canUndo(r)).toBe(undo);
  });

  test.each([
    ["/home/me/.local/share/Trash/files/node_modules", true],
    ["/data/xdg/Trash/files/a.2", true],
    ["/mnt/disk/.Trash-1000/files/target", true],
    ["/mnt/disk/.Trash/1000/files/target", true],
    ["/mnt/disk/.Trash/me/files/target", false],
    ["/tmp/sorvane-trash/node_modules", false],
    ["/tmp/sorvane-trash/files/node_modules", false],
    ["/home/me/.local/share/Trash/files/../x", false],
    ["Trash/files/a", false],
    ["", false],
    [null, false],
  ] as const)("undo puts back from %s: %s", (location, ok) => {
    expect(inDesktopTrash(location)).toBe(ok);
  });

  test("names two items share say where each was; distinct names stay short", () => {
    const build = (id: string, path: string) => item(id, { name: "build", path });
    const artifact = (id: string, project: string, rel: string) => ({
      id, category: "artifacts", kind: "build", path: `${project}/${rel}`, size_bytes: 1, tier: "regenerable",
      status: "REMOVABLE", reason: "", last_activity: null, details: { project, relative_path: rel }, cleanup: null,
    }) as ActionRecord["findings"][number];
    const r = rec({
      items: [item("dist"), build("b1", "/home/me/code/cutil/build"), build("b2", "/home/me/code/shop/apps/web/build"), item("npm cache")],
      findings: [artifact("b2", "/home/me/code/shop", "apps/web/build")],
    });
    expect(itemNames(r)).toBe("dist, cutil/build, shop/apps/web/build, npm cache");
    const modules = rec({ items: ["/a/x", "/b/y", "/c/z"].map((p, i) => item(`n${i}`, { name: "node_modules", path: `${p}/node_modules` })) });
    expect(itemNames(modules)).toBe("x/node_modules, y/node_modules, z/node_modules");
  });

  test("the head sentence counts undone records but not their bytes", () => {
    expect(headSentence([])).toMatch(/^Anything that went to the Trash/);
    expect(headSentence([rec(), rec({ id: "u", undoneAt: NOW })])).toBe(
      "1.0 GB reclaimed across 2 cleanups. Anything that went to the Trash can be put back from here, as long as the Trash hasn't been emptied.",
    );
  });
});

describe("disk chart geometry", () => {
  const T0 = NOW - 10 * 86_400;
  const disk = (over: Partial<DiskStatus> = {}): DiskStatus => ({
    total: 1000, free: 500, usedPercent: 50, ratePerDay: 10, daysToFull: 3,
    series: [[T0, 400], [NOW, 500]], ...over,
  });

  test.each([
    ["rising, full in 3 days: 3 days projected, label still says 7", disk(), 3, "next 7 days"],
    ["rising without a forecast: 7 days", disk({ daysToFull: null }), 7, "next 7 days"],
    ["rising, full in 30 days: capped at 7", disk({ daysToFull: 30 }), 7, "next 7 days"],
    ["steady", disk({ ratePerDay: 0 }), 0, "now"],
    ["falling", disk({ ratePerDay: -5 }), 0, "now"],
    ["unknown rate", disk({ ratePerDay: null }), 0, "now"],
  ] as const)("%s", (_name, d, days, right) => {
    const g = diskGeometry(d, [])!;
    expect(g.span).toBe(days * 86_400);
    expect(g.rightLabel).toBe(right);
    expect(g.leftLabel).toBe("10 days ago");
    expect(g.projection === null).toBe(days === 0);
  });

  test("the path has one decimal, the projection ends at the disk's top at most", () => {
    const g = diskGeometry(disk({ ratePerDay: 100, daysToFull: 5 }), [])!;
    expect(g.line).toBe("M0.0,120.0 L426.7,100.0");
    expect(g.area).toBe("M0.0,120.0 L426.7,100.0 L426.7,200 L0,200 Z");
    const p = g.projection!;
    expect([p.x1, p.y1, p.x2, p.y2].map((v) => +v.toFixed(1))).toEqual([426.7, 100, 640, 0]);
  });

  test("marks: kept records from the first sample on", () => {
    const g = diskGeometry(disk({ ratePerDay: 0 }), [
      rec({ id: "in", ts: NOW - 5 * 86_400 }), rec({ id: "before", ts: T0 - 1 }), rec({ id: "undone", undoneAt: NOW }),
    ])!;
    expect(g.marks.map((m) => [m.record.id, m.x])).toEqual([["in", 320]]);
  });

  test("two samples six hours apart read 0 days ago", () => {
    expect(diskGeometry(disk({ series: [[NOW - 6 * 3600, 1], [NOW, 2]] }), [])!.leftLabel).toBe("0 days ago");
  });

  test.each([
    ["no status", null],
    ["one sample", disk({ series: [[NOW, 1]] })],
    ["a disk of size 0", disk({ total: 0 })],
  ])("nothing to draw with %s", (_name, d) => {
    expect(diskGeometry(d, [])).toBeNull();
  });
});

describe("dormant columns", () => {
  const summary = (n: number, byCategory: ScanSummary["byCategory"] = { ai_models: 60, worktrees: 40 }): ScanSummary => ({
    ts: NOW - (20 - n) * 86_400, reclaimable: 0, byTier: {}, byCategory, findings: 0, durationMs: 0,
  });

  test("the newest 12 of 20, stacked in order with one unit between segments", () => {
    const cols = dormantColumns(Array.from({ length: 20 }, (_, n) => summary(n)));
    expect(cols).toHaveLength(12);
    expect(cols[0]!.ts).toBe(summary(8).ts);
    const w = 1040 / 12;
    expect(cols[1]!.x).toBeCloseTo(w + 0.15 * w);
    expect(cols[0]!.segments).toEqual([
      { category: "ai_models", bytes: 60, y: 130 - 72, height: 71 },
      { category: "worktrees", bytes: 40, y: 130 - 120, height: 47 },
    ]);
    expect(DORMANT_ORDER[0]).toBe("ai_models");
  });

  test("all empty: nothing stacked and no division by zero", () => {
    expect(dormantColumns([summary(0, {}), summary(1, {})]).flatMap((c) => c.segments)).toEqual([]);
  });
});

describe("history view", () => {
  function fakeApi(lists: { actions: () => Promise<ActionRecord[]>; scans: () => Promise<ScanSummary[]>; olderNotRead?: () => boolean }): Backend {
    const actionHistory = async () => ({ records: await lists.actions(), olderNotRead: lists.olderNotRead?.() ?? false });
    return { actionHistory, scanHistory: lists.scans, on: () => () => undefined } as unknown as Backend;
  }

  test("lists follow actionsVersion; a failed fetch keeps them", async () => {
    let actions: () => Promise<ActionRecord[]> = async () => [rec({ id: "a" })];
    let older = false;
    const api = fakeApi({ actions: () => actions(), scans: async () => [], olderNotRead: () => older });
    const s = new UiStore({ ...initialState(), api, ready: true });
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    await act(async () => root.render(<HistoryView from={s} />));
    expect(host.querySelectorAll(".act-row")).toHaveLength(1);
    const yearButton = () => [...host.querySelectorAll("button")].find((b) => b.textContent?.includes("Year in review"))!;
    expect(yearButton().disabled).toBe(false);

    actions = async () => { throw "could not read the history"; };
    await act(async () => s.set({ actionsVersion: 1 }));
    expect(host.querySelectorAll(".act-row")).toHaveLength(1);

    actions = async () => [rec({ id: "b" }), rec({ id: "c", undoneAt: NOW })];
    await act(async () => s.set({ actionsVersion: 2 }));
    expect([...host.querySelectorAll(".act-row")].map((r) => r.getAttribute("data-id"))).toEqual(["b", "c"]);
    expect(host.querySelector(".act-row.is-undone .state")?.textContent).toMatch(/^put back /);

    // A history file too large to read whole: the head says its older part is missing.
    const head = () => host.querySelector(".page-head p")?.textContent ?? "";
    expect(head()).not.toContain(OLDER_NOT_READ);
    older = true;
    await act(async () => s.set({ actionsVersion: 3 }));
    expect(head()).toContain(OLDER_NOT_READ);
    older = false;

    actions = async () => [];
    await act(async () => s.set({ actionsVersion: 4 }));
    expect(head()).not.toContain(OLDER_NOT_READ);
    expect(yearButton().disabled).toBe(true);
    expect(host.querySelector(".empty h3")?.textContent).toBe("Nothing reclaimed yet");
    expect(host.querySelector(".disk-chart")?.textContent).toContain("A chart appears after a few samples.");
    act(() => root.unmount());
  });
});
