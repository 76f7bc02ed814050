import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Backend } from "../backend/backend";
import type { Finding, Settings } from "../backend/model";
import { newJob } from "./job";
import { UiStore } from "./store";
import { FindingsStream, type StreamClock } from "./stream";

const f = (id: string): Finding => ({
  id, category: "package_caches", kind: "npm-cache", path: `/p/${id}`, size_bytes: 1, tier: "regenerable",
  status: "REMOVABLE", reason: "", last_activity: null, details: {}, cleanup: null,
});

describe("progress events", () => {
  test.each([
    ["a detector while idle makes a Working job of the busy kind", "rule", null,
      { event: "detector", id: "npm-cache", category: "package_caches", findings: 2, error: null },
      { kind: "rule", label: "Working", detectors: [{ id: "npm-cache", category: "package_caches", findings: 2, error: null }] }],
    ["an advance of another phase changes nothing", null, { phase: "walk", done: 3 },
      { event: "advance", phase: "git", done: 9, total: 10 }, { phase: "walk", done: 3, total: null }],
    ["an empty plan", "reclaim", null, { event: "plan", items: 0, bytes: 0 }, { label: "Nothing left to reclaim", phase: "items" }],
    ["a plan of one", "reclaim", null, { event: "plan", items: 1, bytes: 5 }, { label: "Reclaiming 1 item", planned: 1, plannedBytes: 5 }],
    ["a plan of many, grouped", "reclaim", null, { event: "plan", items: 1234 }, { label: "Reclaiming 1,234 items" }],
    ["a message ends the phase", null, { phase: "walk" }, { event: "message", message: "Matching" }, { label: "Matching", phase: null }],
    ["a phase start without total", null, { done: 4, total: 9 }, { event: "phase_start", phase: "walk", label: "Walking" }, { phase: "walk", label: "Walking", done: 0, total: null }],
  ])("%s", (_name, busy, job, event, expected) => {
    const s = new UiStore();
    s.set({ busy });
    if (job) s.set({ job: { ...newJob("scan", "Scanning"), ...job } });
    s.onProgress(event);
    expect(s.get().job).toMatchObject(expected);
  });

  test("a done item hides its finding during a cleanup, never during a scan", () => {
    const s = new UiStore();
    const item = { event: "item", index: 0, id: "a", result: { outcome: "done", freed_bytes: 7 } };
    s.onBusy("scan");
    s.onProgress(item);
    expect([...s.get().consumed]).toEqual([]);
    s.onBusy(null);
    s.onBusy("reclaim");
    s.onProgress(item);
    expect([...s.get().consumed]).toEqual(["a"]);
    expect(s.get().job).toMatchObject({ items: 1, freed: 7 });
  });

  test("a new scan keeps only selected ids it still has and clears consumed ids", () => {
    const s = new UiStore();
    s.setSelection(["a", "b"], true);
    s.set({ consumed: new Set(["a"]) });
    s.onScan({ report: { findings: [f("b"), f("c")] } } as never);
    expect([...s.get().selection]).toEqual(["b"]);
    expect(s.get().consumed.size).toBe(0);
  });

  test("zooming out goes from a project to its category, then to nothing", () => {
    const s = new UiStore();
    s.setZoom({ category: "artifacts", project: "/c/shop" });
    s.zoomOut();
    expect(s.get().zoom).toEqual({ category: "artifacts" });
    s.zoomOut();
    expect(s.get().zoom).toBeNull();
  });
});

describe("toasts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test("a fourth toast drops the oldest at once; timed ones leave, 0 ms ones stay", () => {
    const s = new UiStore();
    s.pushToast({ tone: "done", title: "stays" }, 0);
    s.pushToast({ tone: "info", title: "two" });
    s.pushToast({ tone: "info", title: "three" }, 12_000);
    expect(s.get().toasts.map((t) => t.title)).toEqual(["stays", "two", "three"]);
    s.pushToast({ tone: "info", title: "four" }, 1_000);
    expect(s.get().toasts.map((t) => t.title)).toEqual(["two", "three", "four"]);
    vi.advanceTimersByTime(7_000);
    expect(s.get().toasts.map((t) => t.title)).toEqual(["three"]);
    s.pushToast({ tone: "done", title: "forever" }, 0);
    vi.advanceTimersByTime(60_000);
    expect(s.get().toasts.map((t) => t.title)).toEqual(["forever"]);
    s.dismissToast(99);
    s.dismissToast(s.get().toasts[0]!.id);
    expect(s.get().toasts).toEqual([]);
  });
});

describe("findings stream", () => {
  function fakeClock() {
    let now = 0;
    const timers: { at: number; fn: () => void }[] = [];
    const frames: (() => void)[] = [];
    const clock: StreamClock = {
      now: () => now,
      setTimeout: (fn, ms) => { const t = { at: now + ms, fn }; timers.push(t); return t; },
      clearTimeout: (h) => { timers.splice(timers.indexOf(h as never), 1); },
      requestFrame: (fn) => { frames.push(fn); return fn; },
      cancelFrame: (h) => { frames.splice(frames.indexOf(h as never), 1); },
    };
    const advance = (ms: number) => {
      now += ms;
      for (const t of timers.filter((t) => t.at <= now)) { timers.splice(timers.indexOf(t), 1); t.fn(); }
    };
    const frame = () => frames.splice(0).forEach((fn) => fn());
    return { clock, advance, frame };
  }

  test("batches wait 125 ms after the last flush and then a frame", () => {
    const { clock, advance, frame } = fakeClock();
    const batches: string[][] = [];
    const stream = new FindingsStream((b) => batches.push(b.map((x) => x.id)), clock);
    stream.push([f("a")]);
    advance(0);
    frame();
    stream.push([f("b")]);
    stream.push([f("c")]);
    advance(100);
    frame();
    expect(batches).toEqual([["a"]]);
    advance(25);
    expect(batches).toEqual([["a"]]);
    frame();
    expect(batches).toEqual([["a"], ["b", "c"]]);
    stream.push([f("d")]);
    stream.reset();
    advance(500);
    frame();
    expect(batches).toHaveLength(2);
  });

  test("only a live scan fills partial, and a finding seen again moves to its latest place", () => {
    const { clock, advance, frame } = fakeClock();
    const s = new UiStore(undefined, clock);
    s.onBusy("scan");
    s.onProgress({ event: "findings", findings: [f("a")] });
    advance(200);
    frame();
    expect(s.get().partial).toBeNull();
    s.set({ job: { ...s.get().job!, live: true } });
    s.onProgress({ event: "findings", findings: [f("a"), f("b")] });
    advance(200);
    frame();
    s.onProgress({ event: "findings", findings: [f("a")] });
    advance(200);
    frame();
    expect(s.get().partial!.map((x) => x.id)).toEqual(["b", "a"]);
  });
});

describe("scan start and settings", () => {
  const settings = { dormantDays: 30, alerts: true, github: true } as unknown as Settings;

  test("a scan start does nothing while the application is busy", async () => {
    const scan = vi.fn();
    const s = new UiStore();
    s.set({ api: { scan } as unknown as Backend, busy: "scan" });
    await s.startScan();
    expect(scan).not.toHaveBeenCalled();
  });

  test("a failed scan becomes a problem toast and ends the job", async () => {
    const s = new UiStore();
    s.set({ api: { scan: () => Promise.reject("sorvane is busy (reclaim); try again when it finishes") } as unknown as Backend });
    await s.startScan();
    expect(s.get().job).toBeNull();
    expect(s.get().toasts).toMatchObject([{ tone: "problem", title: "The scan didn't finish", body: "sorvane is busy (reclaim); try again when it finishes" }]);
  });

  test("edits made before earlier saves answer carry every earlier edit, in order", async () => {
    const sent: Settings[] = [];
    const replies: (() => void)[] = [];
    const api = {
      saveSettings: (next: Settings) => {
        sent.push(next);
        return new Promise<Settings>((ok) => replies.push(() => ok(next)));
      },
    } as unknown as Backend;
    const s = new UiStore();
    s.set({ api, settings });
    const first = s.updateSettings({ dormantDays: 14 });
    const second = s.updateSettings({ alerts: false });
    await Promise.resolve();
    await Promise.resolve();
    expect(sent).toHaveLength(1);
    replies.shift()!();
    await first;
    await new Promise((r) => setTimeout(r, 0));
    expect(sent[1]).toMatchObject({ dormantDays: 14, alerts: false, github: true });
    replies.shift()!();
    expect(await second).toMatchObject({ dormantDays: 14, alerts: false });
    expect(s.get().settings).toMatchObject({ dormantDays: 14, alerts: false });
  });

  test("a failed save rejects to its caller and leaves the settings", async () => {
    const s = new UiStore();
    s.set({ api: { saveSettings: () => Promise.reject("could not save: disk full") } as unknown as Backend, settings });
    await expect(s.updateSettings({ alerts: false })).rejects.toBe("could not save: disk full");
    expect(s.get().settings).toBe(settings);
  });
});
