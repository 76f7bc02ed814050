// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, test, vi } from "vitest";
import type { Category, DiskStatus, Status } from "../../backend/model";
import { UiStore } from "../../store/store";
import { navCounts } from "./counts";
import { forecast, surgeFigures } from "./forecast";
import { gaugeFigures } from "./gauge";
import { finding } from "./fixture";
import { Sidebar } from "./Sidebar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const GB = 1e9;

describe("navigation counts", () => {
  test("count non-ACTIVE findings of each entry's whole categories", () => {
    const rows: [Category, Status, string?][] = [
      ["worktrees", "REMOVABLE"], ["worktrees", "ACTIVE"], ["worktrees", "ORPHAN"],
      ["artifacts", "ACTIVE"],
      ["ai_models", "REVIEW"],
      // Images and simulator runtimes are listed by the models view but counted here.
      ["containers", "REMOVABLE", "docker-image"], ["xcode", "REMOVABLE", "xcode-simulator-runtime"],
      ["package_caches", "REMOVABLE"], ["editors", "ACTIVE"], ["android", "REVIEW"],
    ];
    const counts = navCounts(rows.map(([category, status, kind]) => finding({ category, status, kind: kind ?? "k" })));
    expect(counts).toEqual({
      overview: 0, worktrees: 2, projects: 0, models: 1, caches: 4, rules: 0, history: 0, settings: 0,
    });
  });
});

describe("disk gauge figures", () => {
  const disk = (total: number, free: number) => ({ total, free });
  test.each([
    ["85 % used is not high", disk(100, 15), 0, { used: 85, safe: 0, usedPct: 85, safePct: 0 }],
    ["86 % used", disk(100, 14), 10, { used: 86, safe: 10, usedPct: 86, safePct: 10 }],
    ["safe above used is capped at used and starts at 0 %", disk(100, 60), 70, { used: 40, safe: 40, usedPct: 40, safePct: 40 }],
    ["a total of 0 draws empty", disk(0, 0), 5, { used: 0, safe: 0, usedPct: 0, safePct: 0 }],
    ["free above total means nothing used", disk(100, 120), 5, { used: 0, safe: 0, usedPct: 0, safePct: 0 }],
  ])("%s", (_name, d, removable, want) => {
    expect(gaugeFigures(d, removable)).toEqual(want);
  });
});

describe("forecast", () => {
  const d = (daysToFull: number | null, ratePerDay: number | null = 1e9) => ({ daysToFull, ratePerDay });
  test.each([
    [d(1.49), "At this week's rate, full in about a day", true],
    [d(1.5), "At this week's rate, full in about 2 days", true],
    [d(13.9), "At this week's rate, full in about 14 days", true],
    [d(14), "At this week's rate, full in about 14 days", false],
    [d(59.6), "At this week's rate, full in about 60 days", false],
    [d(60), "At this week's rate, full in a few months", false],
    [d(null, -5e8), "Usage went down this week", false],
    [d(null, null), "Learning your usage; a forecast appears after a few hours", false],
    [d(null, 1e8), "Usage is steady this week", false],
  ])("%o", (disk, text, urgent) => {
    expect(forecast(disk)).toEqual({ text, urgent });
  });
});

describe("surge line", () => {
  test.each([
    [0.2, 31_000_000, "~1 min", "1.9"],
    [89.4, 31_000_000, "~89 min", "1.9"],
    [89.5, 31_000_000, "~1.5 h", "1.9"],
    [600, 1e9, "~10.0 h", "60.0"],
  ])("%d min at %d B/s", (minutesToFull, ratePerSec, time, rate) => {
    expect(surgeFigures({ minutesToFull, ratePerSec })).toEqual({ time, rate });
  });
});

function render(s: UiStore) {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(<Sidebar from={s} />));
  return { host, unmount: () => act(() => root.unmount()) };
}

const status = (over: Partial<DiskStatus>): DiskStatus => ({
  total: 500 * GB, free: 100 * GB, usedPercent: 80, ratePerDay: null, daysToFull: null, series: [], ...over,
});

describe("Sidebar", () => {
  test("badges, current entry, example tag and the palette event", () => {
    const s = new UiStore();
    s.set({
      view: "models", demo: true,
      bundle: { report: { findings: [finding({ category: "ai_models" }), finding({ category: "artifacts", status: "ACTIVE" })] } } as never,
    });
    const { host, unmount } = render(s);
    const entries = [...host.querySelectorAll(".nav button")].map((b) => [b.textContent, b.getAttribute("aria-current")]);
    expect(entries).toEqual([
      ["Overview", null], ["Worktrees", null], ["Projects", null], ["Models1", "page"], ["Caches & tools", null],
      ["Rules", null], ["History", null], ["Settings", null],
    ]);
    expect(host.querySelector(".brand .tag")?.getAttribute("title")).toBe("You're looking at example data");
    const opened = vi.fn();
    window.addEventListener("sorv:palette", opened);
    act(() => (host.querySelector(".search-btn") as HTMLButtonElement).click());
    expect(opened).toHaveBeenCalledOnce();
    act(() => (host.querySelectorAll(".nav button")[2] as HTMLButtonElement).click());
    expect(s.get().view).toBe("projects");
    unmount();
  });

  test("the gauge: overlay at the used part's end, forecast or surge, never NaN", () => {
    const s = new UiStore();
    s.set({
      disk: status({ total: 100 * GB, free: 14 * GB, usedPercent: 86, daysToFull: 10, ratePerDay: 1e9 }),
      bundle: { report: { findings: [finding({ size_bytes: 20 * GB }), finding({ size_bytes: 5 * GB, status: "REVIEW" })] } } as never,
    });
    const { host, unmount } = render(s);
    const used = host.querySelector<HTMLElement>(".gauge-used")!;
    const free = host.querySelector<HTMLElement>(".gauge-free")!;
    expect([used.className, used.style.width, free.style.left, free.style.width]).toEqual(["gauge-used is-high", "86%", "66%", "20%"]);
    expect(host.querySelector(".gauge-bar")?.getAttribute("aria-valuenow")).toBe("86");
    expect(host.querySelector(".gauge-line")?.textContent).toBe("86.0 GB of 100 GB used20.0 GB safe to reclaim");
    expect(host.querySelector(".gauge-forecast.is-soon")?.textContent).toBe("At this week's rate, full in about 10 days");

    act(() => s.set({ surge: { ratePerSec: 31_000_000, minutesToFull: 14, free: 1 }, bundle: null }));
    expect(host.querySelector(".surge")?.textContent).toBe("Filling fast: full in ~14 min at 1.9 GB/min");
    expect(host.querySelector(".gauge-forecast")).toBeNull();
    expect(host.querySelector(".gauge-free")).toBeNull();

    act(() => s.set({ disk: status({ total: 0, free: 0, usedPercent: Number.NaN }) }));
    expect(host.querySelector(".gauge-pct")?.textContent).toBe("0%");
    expect(host.querySelector<HTMLElement>(".gauge-used")!.style.width).toBe("0%");
    expect(host.textContent).not.toContain("NaN");
    unmount();
  });
});
