import { describe, expect, it } from "vitest";
import type { Finding } from "../../backend/model";
import { heroSentence, urgencyWhen } from "./heroSentence";
import { overviewData, share } from "./overviewData";
import { quickButtonTitle } from "./pieces";

const GB = 1e9;
function f(over: Partial<Finding>): Finding {
  return {
    id: Math.random().toString(36), category: "artifacts", kind: "node_modules", path: "/p", size_bytes: GB,
    tier: "regenerable", status: "REMOVABLE", reason: "", last_activity: null, details: {}, cleanup: null, ...over,
  };
}

describe("heroSentence", () => {
  it.each([
    [[], 30, "Nothing dormant was found in the folders you scan."],
    [[f({ details: { project: "/a" } }), f({ kind: "worktree", category: "worktrees", size_bytes: 2 * GB })], 30,
      "1 project untouched for 30+ days is holding 1.0\u00a0GB of dependencies and build output; 1 dormant worktree holds 2.0\u00a0GB."],
    [[f({ details: { project: "/a" } }), f({ details: { project: "/b" } }), f({ details: { project: "/b" } })], 45,
      "2 projects untouched for 45+ days are holding 3.0\u00a0GB of dependencies and build output."],
    // REVIEW artifacts are not dormant projects; an ACTIVE worktree is not dormant.
    [[f({ status: "REVIEW", details: { project: "/a" } }), f({ kind: "worktree", status: "ACTIVE" }),
      f({ kind: "worktree", status: "REVIEW" }), f({ kind: "worktree", status: "ORPHAN" })], 30,
      "2 dormant worktrees hold 2.0\u00a0GB."],
  ] as const)("case %#", (findings, days, want) => {
    expect(heroSentence(findings as readonly Finding[], days)).toBe(want);
  });
});

describe("urgencyWhen", () => {
  it.each([
    [0.4, 1, "within a day"],
    [6.6, 1, "in about 7 days"],
    [1.2, 1, "in about 1 day"],
    [7.2, 1, null],
    [0.4, 0, null],
    [null, 3, null],
  ])("%s days with %d cheap items", (d, cheap, want) => {
    expect(urgencyWhen(d, cheap)).toBe(want);
  });
});

describe("overviewData", () => {
  it("counts a REMOVABLE review-tier item as reclaimable but never as cheap or costly", () => {
    const d = overviewData([
      f({ tier: "review" }), f({ tier: "regenerable" }), f({ tier: "regenerable_expensive" }),
      f({ status: "ACTIVE", category: "editors" }),
    ]);
    expect(d.reclaimable).toBe(3 * GB);
    expect([d.cheap.length, d.costly.length]).toEqual([1, 1]);
    expect(d.dormantBytes).toBe(3 * GB);
    expect(d.categories.map((c) => c.category)).toEqual(["artifacts"]);
  });
  it("orders categories by total, equal totals by first occurrence", () => {
    const d = overviewData([f({ category: "editors" }), f({ category: "android" }), f({ category: "worktrees", size_bytes: 2 * GB })]);
    expect(d.categories.map((c) => c.category)).toEqual(["worktrees", "editors", "android"]);
  });
  it("gives the tier parts of an empty category empty widths", () => {
    const d = overviewData([f({ size_bytes: 0 })]);
    expect(share(d.categories[0]!.tiers.regenerable, d.categories[0]!.bytes)).toBe(0);
  });
});

describe("quickButtonTitle", () => {
  it.each([
    ["Everything cheap to rebuild", true, false, "Select", "Reclaim everything cheap to rebuild"],
    ["Costly items", false, false, "Review", "Review costly items"],
    ["Costly items", false, true, "Review", "Deselect: costly items"],
  ])("%s", (title, action, all, verb, want) => {
    expect(quickButtonTitle(title, action, all, verb)).toBe(want);
  });
});
