import { describe, expect, it } from "vitest";
import { cellAt, ease } from "./SlideCanvas";

describe("cellAt", () => {
  const cells = [{ id: "a", x: 100, y: 100, r: 10 }, { id: "b", x: 125, y: 100, r: 10 }];
  it.each([
    [{ x: 100, y: 100 }, "a"],
    [{ x: 110, y: 100 }, "a"], // on the edge
    [{ x: 112.5, y: 100 }, null], // the gap between two cells
    [{ x: 125, y: 109 }, "b"],
    [{ x: 107.2, y: 107.2 }, null], // inside the box, outside the circle
  ])("at %j finds %s", (p, want) => {
    expect(cellAt(cells, p)?.id ?? null).toBe(want);
  });
});

describe("ease", () => {
  it("runs from 0 to 1 without turning back, fast at first as --ease does", () => {
    const points = Array.from({ length: 21 }, (_, i) => ease(i / 20));
    expect(points[0]).toBe(0);
    expect(points[20]).toBe(1);
    for (let i = 1; i < points.length; i += 1) expect(points[i]!).toBeGreaterThanOrEqual(points[i - 1]!);
    expect(ease(0.25)).toBeGreaterThan(0.6);
    expect(ease(-1)).toBe(0);
    expect(ease(2)).toBe(1);
  });
});
