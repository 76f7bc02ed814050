import { describe, expect, it } from "vitest";
import type { Category, Finding, Status, Tier } from "../backend/model";
import { cachedSlideLayout, cellLabel, fittedCellLabel, inSlideZoom, labelUnits, slideGroupKey, slideLayout } from "./layout";
import { membranePath } from "./membrane";
import { layoutChange } from "./motion";
import { nearestCellInDirection } from "./navigate";

let n = 0;
function finding(size: number, over: Partial<Finding> & { project?: string } = {}): Finding {
  const { project, ...rest } = over;
  n += 1;
  return {
    id: `f${n}`, category: "package_caches" as Category, kind: "npm", path: `/home/me/x${n}`, size_bytes: size,
    tier: "regenerable" as Tier, status: "REMOVABLE" as Status, reason: "", last_activity: null,
    details: project ? { project } : {}, cleanup: null, ...rest,
  };
}

describe("slideLayout", () => {
  it("draws a finding exactly at the threshold and drops one just under it or of size 0", () => {
    // Kept total 1,000,000 bytes, so the threshold is 60 bytes.
    const at = finding(60);
    const under = finding(59);
    const zero = finding(0);
    const big = finding(1_000_000 - 60 - 59);
    const ids = slideLayout([big, at, under, zero], false, null).cells.map((c) => c.id);
    expect(ids).toEqual([big.id, at.id]);
  });

  it.each([
    [false, ["a"]],
    [true, ["a", "b"]],
  ])("with showActive %s draws %j", (showActive, want) => {
    const a = finding(100, { id: "a" });
    const b = finding(50, { id: "b", status: "ACTIVE" });
    expect(slideLayout([a, b], showActive, null).cells.map((c) => c.id)).toEqual(want);
  });

  it("groups an artifacts zoom by project, or by path without one", () => {
    const a = finding(10, { category: "artifacts", project: "/p/shop" });
    const b = finding(20, { category: "artifacts", project: "/p/shop" });
    const c = finding(5, { category: "artifacts", path: "/p/lone/target" });
    const other = finding(50, { category: "worktrees" });
    const { groups, cells } = slideLayout([a, b, c, other], false, { category: "artifacts" });
    expect(groups.map((g) => [g.key, g.label, g.bytes])).toEqual([["/p/shop", "shop", 30], ["/p/lone/target", "target", 5]]);
    expect(cells.map((x) => x.id)).toEqual([b.id, a.id, c.id]);
    const project = slideLayout([a, b, c], false, { category: "artifacts", project: "/p/shop" });
    expect(project.cells.map((x) => x.id).sort()).toEqual([a.id, b.id].sort());
  });

  it("keys groups by category with the short word outside an artifacts zoom", () => {
    expect(slideGroupKey(finding(1, { category: "containers" }), null)).toEqual({ key: "containers", label: "docker" });
    expect(inSlideZoom(finding(1, { category: "containers" }), { category: "ai_models" })).toBe(false);
  });

  it("keeps equal sizes in input order, largest group first, and gives equal input an equal picture", () => {
    const input = [
      finding(10, { id: "x1", category: "editors" }), finding(10, { id: "x2", category: "editors" }),
      finding(10, { id: "x3", category: "editors" }), finding(40, { id: "w", category: "worktrees" }),
    ];
    const one = slideLayout(input, false, null);
    expect(one.groups.map((g) => g.key)).toEqual(["worktrees", "editors"]);
    expect(one.cells.map((c) => c.id)).toEqual(["w", "x1", "x2", "x3"]);
    expect(slideLayout(input.map((f) => ({ ...f })), false, null)).toEqual(one);
  });

  it("centres a lone finding in the pack circle", () => {
    const { cells, groups } = slideLayout([finding(7)], false, null);
    expect(cells[0]!.x).toBeCloseTo(500);
    expect(cells[0]!.y).toBeCloseTo(500);
    expect(groups).toHaveLength(1);
    expect(cells[0]!.r).toBeLessThan(438);
  });
});

describe("membranePath", () => {
  it("is a closed curve of 72 cubic segments through one-decimal points", () => {
    const d = membranePath(452, 0.3, 9);
    expect(d.match(/C/g)).toHaveLength(72);
    expect(d.endsWith("Z")).toBe(true);
    // Point 0: 452 + (0.45 sin 0.3 + 0.3 sin 0.51 + 0.25 sin 0.18) x 9 = 454.92 from the centre.
    expect(d.startsWith("M954.9,500.0C")).toBe(true);
    expect(d).toMatchSnapshot();
  });
  it("with no amplitude is a circle of the base radius", () => {
    expect(membranePath(100, 1, 0).startsWith("M600.0,500.0C")).toBe(true);
  });
});

describe("cellLabel", () => {
  it.each([
    ["node_modules", 80, "node_modules"], // room 15
    ["node_modules", 40, "node_m…"], // room 7: 6 chars and the ellipsis
    ["node_modules", 10, "nod…"], // room 1: never fewer than 3 chars
    ["rtl\u202egpj.exe", 120, "rtl\\u202egpj.exe"], // an override shows, never turns the name round
  ])("%s at r %d reads %s", (name, r, want) => {
    expect(cellLabel(finding(1, { details: { name } }), r)).toBe(want);
  });
});

describe("labels on a small slide", () => {
  it.each([
    [0, 12], // not measured yet: the design's size
    [1, 12], // 10 px would be smaller than the design's 12 units
    [0.76, 10 / 0.76], // a 760 px slide
    [0.54, 10 / 0.54], // the default window's 540 px slide
  ])("at %d px a unit a cell label is %d units", (px, want) => {
    expect(labelUnits(12, px)).toBeCloseTo(want, 6);
  });

  it.each([
    [40, 12, "node_m…"], // the design's size: as cellLabel
    [30, 12, null], // too small at the design's size
    [60, 24, null], // twice the size needs twice the radius
    [80, 24, "node_m…"], // and holds what half the radius held
    [200, 24, "node_modules"],
  ])("r %d at %d units reads %s", (r, units, want) => {
    expect(fittedCellLabel(finding(1, { details: { name: "node_modules" } }), r, units)).toBe(want);
  });
});

describe("cachedSlideLayout", () => {
  it("packs a list of findings once per switch and zoom, and anew for a new list", () => {
    const list = [finding(10, { category: "editors" }), finding(20, { category: "worktrees" })];
    const first = cachedSlideLayout(list, false, null);
    expect(cachedSlideLayout(list, false, null)).toBe(first);
    expect(first).toEqual(slideLayout(list, false, null));
    expect(cachedSlideLayout(list, false, { category: "editors" })).not.toBe(first);
    expect(cachedSlideLayout([...list], false, null)).not.toBe(first);
  });
});

describe("nearestCellInDirection", () => {
  const at = (id: string, x: number, y: number) => ({ id, x, y });
  const me = at("me", 500, 500);
  it.each([
    ["right", [at("a", 600, 500), at("b", 550, 500)], "b"],
    ["right", [at("behind", 400, 500)], null],
    ["up", [at("side", 700, 490)], null], // outside the cone
    ["up", [at("near-side", 530, 400), at("far-straight", 500, 330)], "near-side"], // 100+66 < 170
    ["down", [at("first", 520, 600), at("second", 480, 600)], "first"], // equal scores: cell order
    ["left", [at("l", 480, 500)], "l"],
  ] as const)("%s picks %s", (dir, cells, want) => {
    expect(nearestCellInDirection([me, ...cells], me, dir)?.id ?? null).toBe(want);
  });
});

describe("layoutChange", () => {
  const cells = (k: number, from = 0) => Array.from({ length: k }, (_, i) => ({ id: `c${from + i}`, x: 0, y: 0, r: 1, f: finding(1) }));
  const frame = (c: ReturnType<typeof cells>, zoomKey = "") => ({ zoomKey, cells: c });
  it("digests a small departure loudly and pulses", () => {
    const before = cells(10);
    const ch = layoutChange(frame(before), frame(before.slice(3)), false);
    expect([ch.ghosts.length, ch.quiet, ch.pulse, ch.arriving]).toEqual([3, false, true, []]);
  });
  it("animates nothing when 70% or more leave, on a zoom change or on the first layout", () => {
    const before = cells(10);
    expect(layoutChange(frame(before), frame(before.slice(7)), false).ghosts).toEqual([]);
    expect(layoutChange(frame(before), frame(before.slice(3), "ai_models/"), false).ghosts).toEqual([]);
    expect(layoutChange(null, frame(before), false).arriving).toEqual([]);
  });
  it("grows arrivals under max(8, 70%) and fades departures quietly while filling", () => {
    const before = cells(2);
    expect(layoutChange(frame(before), frame([...before, ...cells(7, 2)]), false).arriving).toHaveLength(7);
    expect(layoutChange(frame(before), frame([...before, ...cells(8, 2)]), false).arriving).toEqual([]);
    const filling = layoutChange(frame(cells(700)), frame(cells(5, 1000)), true);
    expect([filling.ghosts.length, filling.quiet, filling.arriving.length, filling.pulse]).toEqual([600, true, 5, false]);
  });
});
