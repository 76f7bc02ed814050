// @vitest-environment happy-dom
import { act, type RefObject } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { STILL_MS, useMembraneMotion, type MembraneMotion } from "./useMembraneMotion";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A drawing whose animation clock the hook pauses and steps, as a browser's. */
function drawing() {
  const el = document.createElementNS("http://www.w3.org/2000/svg", "svg") as SVGSVGElement;
  let clock = 0;
  let paused = false;
  let since = 0;
  const now = () => (paused ? clock : clock + (Date.now() - since) / 1000);
  Object.assign(el, {
    pauseAnimations: () => { clock = now(); paused = true; },
    unpauseAnimations: () => { if (paused) { since = Date.now(); paused = false; } },
    getCurrentTime: now,
    setCurrentTime: (t: number) => { clock = t; since = Date.now(); },
  });
  return el;
}

function mount(scanning = false, reduced = false) {
  const svg: RefObject<SVGSVGElement | null> = { current: drawing() };
  let motion!: MembraneMotion;
  function Harness({ scanning, reduced }: { scanning: boolean; reduced: boolean }) {
    motion = useMembraneMotion(svg, scanning, reduced);
    return null;
  }
  const host = document.createElement("div");
  const root = createRoot(host);
  const render = (s: boolean, r: boolean) => act(() => root.render(<Harness scanning={s} reduced={r} />));
  render(scanning, reduced);
  /** Whether the morph moved on over the next second. */
  const runs = () => {
    const t0 = svg.current!.getCurrentTime();
    act(() => { vi.advanceTimersByTime(1000); });
    return svg.current!.getCurrentTime() > t0;
  };
  const at = (x: number, y: number) => act(() => motion.pointerAt({ clientX: x, clientY: y }));
  return { motion: () => motion, runs, at, render, done: () => act(() => root.unmount()) };
}

describe("useMembraneMotion", () => {
  beforeEach(() => { vi.useFakeTimers(); });
  afterEach(() => { vi.useRealTimers(); });

  it("holds on a slide nobody uses and while a pointer or focus rests; runs while the pointer moves or keys come", () => {
    const m = mount();
    expect(m.runs()).toBe(false);

    // A pointer that moves keeps it going, however long...
    for (let i = 0; i < 8; i += 1) {
      m.at(100 + i, 200);
      expect(m.runs()).toBe(true);
    }
    // ...one that rests holds it after a moment, even while the browser
    // repeats moves to the same place...
    act(() => { vi.advanceTimersByTime(STILL_MS); });
    for (let i = 0; i < 4; i += 1) {
      m.at(107, 200);
      expect(m.runs()).toBe(false);
    }
    // ...and a move on wakes it again.
    m.at(120, 210);
    expect(m.runs()).toBe(true);

    // Leaving the slide holds it at once.
    act(() => m.motion().settle());
    expect(m.runs()).toBe(false);

    // Keys on a focused slide run it for a moment; a resting focus holds it.
    act(() => m.motion().stir());
    expect(m.runs()).toBe(true);
    act(() => { vi.advanceTimersByTime(STILL_MS); });
    expect(m.runs()).toBe(false);
    expect(m.runs()).toBe(false);
    m.done();
  });

  it.each([
    ["a scan runs it with nobody on the slide", true, false, true],
    ["reduced motion holds it through a scan", true, true, false],
    ["reduced motion holds it under a moving pointer", false, true, false],
  ])("%s", (_name, scanning, reduced, expected) => {
    const m = mount(scanning, reduced);
    for (let i = 0; i < 3; i += 1) {
      m.at(10 * i, 5);
      expect(m.runs()).toBe(expected);
    }
    m.done();
  });

  it("holds in a hidden window and goes on where it was when shown again", () => {
    const m = mount(true);
    expect(m.runs()).toBe(true);
    const hide = (state: string) => act(() => {
      Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    hide("hidden");
    expect(m.runs()).toBe(false);
    hide("visible");
    expect(m.runs()).toBe(true);
    m.done();
  });
});
