import { describe, expect, it } from "vitest";
import { noteFloor } from "./SlideTips";

describe("noteFloor", () => {
  const dock = { left: 400, right: 1160, top: 700, height: 96 } as DOMRect;
  it.each([
    ["no dock", { left: 500, right: 800 }, null, 832],
    ["over the dock's columns", { left: 500, right: 800 }, dock, 692],
    ["reaching into them from the left", { left: 100, right: 401 }, dock, 692],
    ["beside the dock", { left: 100, right: 400 }, dock, 832],
    ["a dock that is not shown", { left: 500, right: 800 }, { ...dock, height: 0 } as DOMRect, 832],
  ] as const)("%s", (_, note, d, want) => {
    expect(noteFloor(note, 840, d)).toBe(want);
  });
});
