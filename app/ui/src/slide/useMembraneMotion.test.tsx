// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MEMBRANE_OUTLINES, membraneAt } from "./membrane";
import { SlideMembrane } from "./SlideMembrane";
import { STILL_MS, useMembraneMotion, type MembraneMotion } from "./useMembraneMotion";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** The slide's membrane, driven by the hook as the slide drives it. */
function mount(scanning = false, reduced = false) {
  let motion!: MembraneMotion;
  const glowCanvas = { current: document.createElement("canvas") };
  function Harness({ scanning, reduced }: { scanning: boolean; reduced: boolean }) {
    motion = useMembraneMotion(scanning, reduced);
    return (
      <svg>
        <SlideMembrane glowCanvas={glowCanvas} glowFilter="url(#glow)" pulse={0} scanning={scanning} running={motion.running} pxPerUnit={0.5} />
      </svg>
    );
  }
  const host = document.createElement("div");
  const root = createRoot(host);
  act(() => root.render(<Harness scanning={scanning} reduced={reduced} />));
  const outline = () => host.querySelector(".membrane-line")!.getAttribute("d");
  /** Whether the membrane's outline moved on over the next second. */
  const runs = () => {
    const before = outline();
    act(() => { vi.advanceTimersByTime(1000); });
    return outline() !== before;
  };
  const at = (x: number, y: number) => act(() => motion.pointerAt({ clientX: x, clientY: y }));
  return { motion: () => motion, runs, at, outline, done: () => act(() => root.unmount()) };
}

describe("the membrane's morph", () => {
  beforeEach(() => { vi.useFakeTimers(); });
  afterEach(() => { vi.useRealTimers(); });

  it("holds on a slide nobody uses and while a pointer or focus rests; runs while the pointer moves or keys come", () => {
    const m = mount();
    expect(m.outline()).toBe(MEMBRANE_OUTLINES[0]);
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
    // ...and a move on wakes it again, from the shape it held.
    const held = m.outline();
    m.at(120, 210);
    act(() => { vi.advanceTimersByTime(125); });
    expect(m.outline()).not.toBe(held);
    expect(m.outline()).not.toBe(MEMBRANE_OUTLINES[0]);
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

  it("holds in a hidden window and goes on when shown again", () => {
    const m = mount(true);
    expect(m.runs()).toBe(true);
    const show = (state: string) => act(() => {
      Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    show("hidden");
    expect(m.runs()).toBe(false);
    show("visible");
    expect(m.runs()).toBe(true);
    m.done();
  });

  it("blurs the glow on its canvas except while a scan or a pulse animates the filtered path", () => {
    const glowCanvas = { current: document.createElement("canvas") };
    const host = document.createElement("div");
    const root = createRoot(host);
    const render = (pulse: number, scanning: boolean) => act(() => root.render(
      <svg><SlideMembrane glowCanvas={glowCanvas} glowFilter="url(#glow)" pulse={pulse} scanning={scanning} running={false} pxPerUnit={0.5} /></svg>,
    ));
    const looks = () => ({
      filtered: host.querySelector(".membrane-glow") !== null, canvas: glowCanvas.current.style.visibility !== "hidden",
    });
    const ends = (name: string) => act(() => {
      host.querySelector(".membrane-glow")!.dispatchEvent(Object.assign(new Event("animationend", { bubbles: true }), { animationName: name }));
    });
    render(0, false);
    expect(looks()).toEqual({ filtered: false, canvas: true });
    render(1, false);
    expect(looks()).toEqual({ filtered: true, canvas: false });
    expect(host.querySelector(".membrane-glow")!.getAttribute("d")).toBe(host.querySelector(".membrane-line")!.getAttribute("d"));
    ends("membrane-pulse");
    expect(looks()).toEqual({ filtered: false, canvas: true });
    // A scan breathes for as long as it runs; a pulse within it ends after it.
    render(1, true);
    render(2, true);
    ends("membrane-breathe");
    expect(looks()).toEqual({ filtered: true, canvas: false });
    render(2, false);
    expect(looks()).toEqual({ filtered: true, canvas: false });
    ends("membrane-pulse");
    expect(looks()).toEqual({ filtered: false, canvas: true });
    act(() => root.unmount());
  });

  it.each([
    ["starts at the first key frame", 0, 0],
    ["passes the second a third of the way round", 22 / 3, 1],
    ["passes the third two thirds of the way round", 44 / 3, 2],
    ["comes back to the first after one round", 22, 0],
  ])("%s", (_name, seconds, frame) => {
    expect(membraneAt(seconds)).toBe(MEMBRANE_OUTLINES[frame]);
  });
});
