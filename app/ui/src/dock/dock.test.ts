import { describe, expect, it } from "vitest";
import type { Finding } from "../backend/model";
import { newJob, type UiJob } from "../store/job";
import { jobFraction, jobLine, jobTitle, selectionSummary } from "./dockText";

function f(over: Partial<Finding>): Finding {
  return {
    id: "x", category: "package_caches", kind: "npm", path: "/p", size_bytes: 1e9, tier: "regenerable",
    status: "REMOVABLE", reason: "", last_activity: null, details: {}, cleanup: null, ...over,
  };
}
const job = (over: Partial<UiJob>): UiJob => ({ ...newJob("scan", "Walking folders", true, 0), ...over });

describe("selection dock", () => {
  it.each([
    {
      name: "one worktree: no Trash line, no download line",
      picked: [f({ kind: "worktree", category: "worktrees" })],
      notes: ["Each item is re-checked right before it's touched"],
    },
    {
      name: "one Trash cleanup and one tool command",
      picked: [f({ cleanup: { action: "trash", paths: ["/p"] } }), f({ cleanup: { action: "command", command: ["npm"] } })],
      notes: ["Each item is re-checked right before it's touched", "1 of 2 goes to the Trash, with Undo"],
    },
    {
      name: "costly items without download sizes",
      picked: [f({ tier: "regenerable_expensive" }), f({ tier: "regenerable_expensive" })],
      notes: ["Each item is re-checked right before it's touched", "Everything goes to the Trash, with Undo", "2 items will need re-downloading"],
    },
    {
      name: "a costly item with a download size",
      picked: [f({ tier: "regenerable_expensive", kind: "worktree", details: { redownload_bytes: 75e7 } })],
      notes: ["Each item is re-checked right before it's touched", "1 item will need re-downloading (~1 min at 100 Mbit/s)"],
    },
  ])("$name", ({ picked, notes }) => {
    expect(selectionSummary(picked, 100).notes.map((n) => n.text)).toEqual(notes);
  });

  it("sums tiers in order of first occurrence", () => {
    const s = selectionSummary([f({ tier: "review" }), f({}), f({ tier: "review" })], 100);
    expect(s.tiers).toEqual([{ tier: "review", bytes: 2e9 }, { tier: "regenerable", bytes: 1e9 }]);
    expect(s.total).toBe(3e9);
  });
});

describe("job dock", () => {
  it.each([
    ["folders walked without a total", job({ done: 12345 }), "Walking folders · 12,345 folders", null],
    ["a phase with a total", job({ done: 7, total: 44 }), "Walking folders · 7/44", 100 * 7 / 44],
    ["a reclaim with nothing planned", job({ kind: "reclaim", label: "Re-checking" }), "Re-checking", null],
    ["a reclaim with a plan", job({ kind: "reclaim", label: "Reclaiming 4 items", planned: 4, items: 1 }), "Reclaiming 4 items", 25],
    ["an undo from the busy slot", newJob("undo", "Working", false, 0), "Working", null],
    ["more items than planned", job({ kind: "rule", planned: 2, items: 3 }), "Walking folders", 100],
  ] as const)("%s", (_name, j, title, fraction) => {
    expect(jobTitle(j)).toBe(title);
    expect(jobFraction(j)).toBe(fraction);
  });

  it.each([
    [job({ detectors: Array.from({ length: 30 }, (_, i) => ({ id: `d${i}`, category: "x", findings: 1, error: null })) }), 2000,
      "Read-only. Nothing is changed. 30 of ~30 detectors done"],
    [job({}), 3400, "Read-only. Nothing is changed. 0 of ~30 detectors done · 3s"],
    [job({ kind: "reclaim", planned: 3, items: 2, freed: 2.5e9 }), 0, "2 of 3 done · 2.5 GB freed"],
    [job({ kind: "undo" }), 0, "Scanning again so every item can be re-checked before it's touched"],
  ] as const)("line %#", (j, now, want) => {
    expect(jobLine(j, now)).toBe(want);
  });
});
