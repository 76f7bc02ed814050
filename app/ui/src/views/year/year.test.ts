// The card's figures are computed in local time: pin a zone west of UTC so a
// late 31 December is already next year in UTC.
process.env.TZ = "America/New_York";
import { describe, expect, test } from "vitest";
import type { ActionItem, ActionRecord, Category } from "../../backend/model";
import { bubbles, statLines } from "./drawCard";
import { categoryWording, drawnCells, yearStats } from "./yearStats";

const local = (y: number, mo: number, d: number, h = 12, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime() / 1000;

function item(category: Category, freed: number, over: Partial<ActionItem> = {}): ActionItem {
  return {
    id: `${category}-${freed}`, name: "x", category, tier: "regenerable", path: "/p", sizeBytes: freed, outcome: "done",
    freedBytes: freed, destination: null, message: "", trashed: [], ...over,
  };
}

function rec(ts: number, items: ActionItem[], over: Partial<ActionRecord> = {}): ActionRecord {
  return {
    id: String(ts), ts, trigger: "manual", ruleId: null, freedBytes: items.reduce((n, it) => n + it.freedBytes, 0),
    items, undoneAt: null, logPath: null, findings: [], ...over,
  };
}

describe("year stats", () => {
  test("31 December 23:30 local counts for its year though UTC is already the next", () => {
    const ts = local(2024, 12, 31, 23, 30);
    expect(new Date(ts * 1000).getUTCFullYear()).toBe(2025);
    expect(yearStats([rec(ts, [item("artifacts", 5)])], 2024).cleanups).toBe(1);
    expect(yearStats([rec(ts, [item("artifacts", 5)])], 2025).cleanups).toBe(0);
  });

  test("on 1 January with last year's cleanups only", () => {
    const s = yearStats([rec(local(2024, 6, 1), [item("worktrees", 3e9)])], 2025);
    expect(s).toMatchObject({ reclaimedYear: 0, reclaimedAll: 3e9, cleanups: 0, worktrees: 0, items: 0, biggest: null, cells: [] });
    expect(drawnCells(s)).toEqual([{ tier: "regenerable", bytes: 1 }]);
    expect(statLines(s)).toEqual([
      { value: "3.0 GB", label: "all time" },
      { value: "0", label: "cleanups" },
    ]);
  });

  test("undone cleanups count neither for the year nor for all time", () => {
    const trashed = [{ original: "/p", location: "/home/me/.local/share/Trash/files/p" }];
    const s = yearStats([
      rec(local(2025, 3, 1), [item("artifacts", 10)]),
      rec(local(2025, 3, 2), [item("artifacts", 99, { trashed })], { undoneAt: local(2025, 3, 3) }),
      rec(local(2023, 3, 2), [item("artifacts", 99, { trashed })], { undoneAt: local(2023, 3, 3) }),
    ], 2025);
    expect([s.reclaimedYear, s.reclaimedAll, s.cleanups, s.items]).toEqual([10, 10, 1, 1]);
  });

  // What an undo could not put back stays reclaimed: a tool's cache
  // command, worktrees removed through git, an entry that did not come back.
  test("an undone or partly undone mixed cleanup counts what did not come back", () => {
    const entry = (name: string, backAt: number | null) => [{ original: `/p/${name}`, location: `/home/me/.local/share/Trash/files/${name}`, backAt }];
    const mixed = (back: [number | null, number | null], over: Partial<ActionRecord> = {}) => rec(local(2025, 3, 2), [
      item("package_caches", 40, { id: "npm", destination: "command" }),
      item("worktrees", 30, { id: "wt", destination: "git worktree remove", trashed: entry(".env", back[0]) }),
      item("artifacts", 9, { id: "dist", trashed: entry("dist", back[0]) }),
      item("artifacts", 7, { id: "build", trashed: entry("build", back[1]) }),
    ], over);
    const undone = yearStats([mixed([5, 5], { undoneAt: 5 })], 2025);
    expect([undone.reclaimedYear, undone.reclaimedAll, undone.cleanups, undone.items, undone.worktrees]).toEqual([70, 70, 1, 2, 1]);
    expect(undone.biggest).toEqual({ category: "package_caches", bytes: 40 });
    expect(undone.cells.map((c) => c.bytes)).toEqual([40, 30]);
    const partly = yearStats([mixed([5, null])], 2025);
    expect([partly.reclaimedYear, partly.items]).toEqual([77, 3]);
  });

  test("one rule run, one worktree, the biggest category", () => {
    const s = yearStats([rec(local(2025, 2, 1), [
      item("worktrees", 2e9, { tier: "review" }), item("package_caches", 3e9), item("package_caches", 0, { outcome: "failed" }),
    ], { trigger: "rule" })], 2025);
    expect(statLines(s)).toEqual([
      { value: "1", label: "agent worktree digested" },
      { value: "1", label: "cleanup, 1 by rules" },
      { value: "3.0 GB", label: "from package caches" },
    ]);
  });

  test("0-byte items count but draw nothing; a tie goes to the category met first", () => {
    const s = yearStats([rec(local(2025, 2, 1), [item("ai_models", 0), item("xcode", 0), item("xcode", 0)])], 2025);
    expect(s.items).toBe(3);
    expect(s.cells).toEqual([]);
    expect(s.biggest).toEqual({ category: "ai_models", bytes: 0 });
    expect(statLines(s).at(-1)).toEqual({ value: "0 B", label: "from AI models" });
  });

  test("over 160 items draw the first 160, the newest cleanups' first", () => {
    const newest = rec(local(2025, 5, 1), Array.from({ length: 150 }, (_, i) => item("artifacts", 1000 + i)));
    const older = rec(local(2025, 4, 1), Array.from({ length: 30 }, () => item("editors", 7, { tier: "regenerable_expensive" })));
    const s = yearStats([newest, older], 2025);
    expect(s.cells).toHaveLength(180);
    const drawn = drawnCells(s);
    expect(drawn).toHaveLength(160);
    expect(drawn.filter((c) => c.tier === "regenerable_expensive")).toHaveLength(10);
    expect(bubbles(s)).toHaveLength(160);
  });

  test("bubbles sit inside the disc; an unknown tier is drawn muted", () => {
    const s = yearStats([rec(local(2025, 2, 1), [item("artifacts", 50, { tier: "mystery" as never }), item("artifacts", 10)])], 2025);
    const b = bubbles(s);
    expect(b.map((x) => x.colour)).toEqual(["#a99fbd", "#6ef0b0"]);
    for (const x of b) expect(Math.hypot(x.x - 330, x.y - 315) + x.r).toBeLessThanOrEqual(204 + 1e-6);
  });

  test.each([
    ["package_caches", "package caches"], ["worktrees", "agent worktrees"], ["artifacts", "build artifacts"],
    ["editors", "editor caches"], ["ai_models", "AI models"], ["xcode", "Xcode"],
    ["containers", "Docker & containers"], ["android", "Android"],
  ] as const)("%s reads %s", (category, words) => {
    expect(categoryWording(category)).toBe(words);
  });
});
