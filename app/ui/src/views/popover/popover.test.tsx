// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, test, vi } from "vitest";
import type { ActionRecord, Rule } from "../../backend/model";
import { UiStore } from "../../store/store";
import { finding } from "../sidebar/fixture";
import { autoCleanRule, autoCleanText, isUndoable, lastCleanupText, topModels } from "./popoverFigures";
import { PopoverView } from "./PopoverView";
import { RING_C, ringArcs } from "./ring";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const GB = 1e9;
const model = (id: string, size: number, idle?: number) =>
  finding({ id, category: "ai_models", kind: "ollama-model", size_bytes: size, details: { idle_days: idle } });
const rule = (over: Partial<Rule>): Rule => ({
  id: "r", enabled: true, scopes: ["caches"], includeExpensive: false, olderThanDays: 14,
  schedule: { every: "weekly", weekday: 0, hour: 3, minute: 0 }, lastRun: null, ...over,
});
const record = (over: Partial<ActionRecord>): ActionRecord => ({
  id: "a1", ts: 0, trigger: "manual", ruleId: null, freedBytes: 2 * GB, items: [], undoneAt: null,
  logPath: null, findings: [], ...over,
});
const trashedItem = (location: string | null) => ({
  id: "x", name: "x", category: "package_caches" as const, tier: "regenerable" as const, path: "/x", sizeBytes: 1,
  outcome: "done" as const, freedBytes: 1, destination: null, message: "", trashed: [{ original: "/x", location }],
});

describe("ring arcs", () => {
  test.each([
    ["85 % is not high", 85, 100, 0, { percent: 85, high: false, showReclaim: false }],
    ["86 % is high", 86, 100, 10, { percent: 86, high: true, showReclaim: true }],
    ["0.5 % reclaimable draws no arc", 50, 100, 0.5, { percent: 50, high: false, showReclaim: false }],
    ["a total of 0 draws an empty ring", 0, 0, 5, { percent: 0, high: false, showReclaim: false }],
  ])("%s", (_name, used, total, reclaimable, want) => {
    expect(ringArcs(used, total, reclaimable)).toMatchObject(want);
  });

  test("the reclaim arc covers the end of the used arc and never outgrows it", () => {
    const a = ringArcs(40, 100, 70);
    expect(a.r).toBe(0.4);
    expect(a.reclaimOffset).toBeCloseTo(0);
    const b = ringArcs(60, 100, 20);
    expect(b.reclaimDash).toBe(`${RING_C * 0.2} ${RING_C}`);
    expect(b.reclaimOffset).toBeCloseTo(-RING_C * 0.4);
    expect(ringArcs(0, 0, 5).usedDash).toBe(`0 ${RING_C}`);
  });
});

describe("popover figures", () => {
  test("models by idle days × size, unknown idle counted as 0 and last", () => {
    const fs = [model("a", 10, 1), model("b", 4, 5), model("c", 100), model("d", 1, 2), finding({ size_bytes: 1e12 })];
    expect(topModels(fs).map((f) => f.id)).toEqual(["b", "a"]);
    expect(topModels([model("c", 100), model("d", 1, 2)]).map((f) => f.id)).toEqual(["d", "c"]);
  });

  test.each([
    [[rule({ enabled: false }), rule({ scopes: ["worktrees", "caches"], olderThanDays: 30 })], "Auto-clean: worktrees + caches older than 30 days"],
    [[rule({ olderThanDays: null })], "Auto-clean: caches"],
  ])("auto-clean line %#", (rules, want) => {
    expect(autoCleanText(autoCleanRule(rules)!)).toBe(want);
  });

  test("only the first enabled rule counts; none enabled gives none", () => {
    expect(autoCleanRule([rule({ enabled: false })])).toBeNull();
  });

  test.each([
    [record({ items: [trashedItem("/home/me/.local/share/Trash/files/x")] }), true],
    [record({ items: [trashedItem(null)] }), false],
    [record({ items: [trashedItem("/home/me/.local/share/Trash/files/x")], undoneAt: 5 }), false],
    // A plain folder used as the Trash (SORVANE_TRASH_DIR): no Undo.
    [record({ items: [trashedItem("/tmp/sorvane-trash/x")] }), false],
  ])("undoable %#", (r, want) => {
    expect(isUndoable(r)).toBe(want);
  });

  // A cleanup's tool command can't come back: the line says what its undo
  // put back, or what it still counts after a partial one.
  test.each([
    ["not undone", {}, [false, false], "Reclaimed 2.5 GB"],
    ["undone", { undoneAt: 9 }, [true, true], "Put back 1.0 GB"],
    ["undone by a version that marked nothing", { undoneAt: 9 }, [false, false], "Put back 1.0 GB"],
    ["partly undone", {}, [true, false], "Reclaimed 2.0 GB"],
  ] as const)("last cleanup line, %s", (_name, over, back, want) => {
    const moved = (name: string, i: number) => ({
      ...trashedItem(`/home/me/.local/share/Trash/files/${name}`), id: name, freedBytes: GB / 2,
      trashed: [{ original: `/${name}`, location: `/home/me/.local/share/Trash/files/${name}`, backAt: back[i] ? 9 : null }],
    });
    const command = { ...trashedItem(null), id: "npm", freedBytes: 1.5 * GB, destination: "command", trashed: [] };
    expect(lastCleanupText(record({ freedBytes: 2.5 * GB, items: [command, moved("a", 0), moved("b", 1)], ...over }))).toBe(want);
  });
});

describe("PopoverView", () => {
  test("last cleanup follows actionsVersion; reclaim card, job card and links", async () => {
    let list = [record({ items: [trashedItem("/home/me/.local/share/Trash/files/x")] })];
    const api = {
      listActions: vi.fn(async () => list), showMain: vi.fn(async () => undefined), openReclaim: vi.fn(async () => undefined),
      quit: vi.fn(async () => undefined), undo: vi.fn(async () => ({ restored: 1, restoredIds: [], restoredBytes: 1, problems: [] })),
    };
    const s = new UiStore();
    s.set({
      api: api as never,
      disk: { total: 100 * GB, free: 40 * GB, usedPercent: 60, ratePerDay: null, daysToFull: null, series: [] },
      settings: { rules: [rule({ enabled: false })], connectionMbps: 100 } as never,
      bundle: { agents: {}, report: { findings: [finding({ size_bytes: 3 * GB }), finding({ size_bytes: GB, tier: "regenerable_expensive" })] } } as never,
    });
    const host = document.createElement("div");
    const root = createRoot(host);
    await act(async () => root.render(<PopoverView from={s} />));
    expect(host.querySelector(".ring")?.getAttribute("aria-label")).toBe("60% of the disk used");
    expect(host.querySelector(".ring-text")?.textContent).toBe("40.0 GB free60.0 GB of 100 GB used4.0 GB safe to reclaim");
    expect(host.querySelector(".reclaim-card .big")?.textContent).toBe("3.0 GB");
    expect(host.querySelector(".pop-last")?.textContent).toBe("Reclaimed 2.0 GB Undo");

    list = [record({ undoneAt: 9, freedBytes: 5 * GB, items: [{ ...trashedItem("/home/me/.local/share/Trash/files/x"), freedBytes: 5 * GB }] })];
    await act(async () => s.set({ actionsVersion: 1 }));
    expect(host.querySelector(".pop-last")?.textContent).toBe("Put back 5.0 GB");
    expect(api.listActions).toHaveBeenCalledTimes(2);

    act(() => s.set({ job: { label: "Reading git state and sizes" } as never }));
    expect(host.querySelector(".reclaim-card.is-job")?.textContent).toBe("Reading git state and sizes");
    expect(host.querySelector<HTMLButtonElement>("button[aria-label='Scan now']")!.disabled).toBe(true);

    const click = (text: string) => act(() => [...host.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === text)!.click());
    click("Set up a cleanup rule");
    await act(async () => host.querySelector<HTMLButtonElement>("button[aria-label='Open sorvane']")!.click());
    expect(api.showMain.mock.calls).toEqual([["rules"], [null]]);
    act(() => root.unmount());
  });
});
