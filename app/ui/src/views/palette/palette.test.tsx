// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Backend } from "../../backend/backend";
import type { ActionRecord, Finding, Settings } from "../../backend/model";
import { UiStore } from "../../store/store";
import { CommandPalette } from "./CommandPalette";
import { buildEntries, effectiveIndex, stepCurrent, viewOfFinding, type EntryInput } from "./entries";
import { fuzzyScore } from "./fuzzyScore";

describe("fuzzyScore", () => {
  it.each([
    ["ov", "Overview slide home", 11.05],
    ["ov", "History charts activity undo", 4.2],
    ["", "anything", 0],
    ["O V", "Overview slide home", 11.05],
    ["xz", "Overview slide home", null],
    // First occurrences only: no search for a better alignment.
    ["ab", "a-xb ab", 3 + 4 + 3 - 0.35],
  ])("%s in %s", (q, text, want) => {
    const got = fuzzyScore(q, text);
    if (want === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(want, 10);
  });
});

const SETTINGS: Settings = {
  roots: [], dormantDays: 30, cliPath: null, alertFreePercent: 10, alerts: true, autoScanHours: 24,
  github: false, connectionMbps: 100, onboarded: true, scanProtected: false,
  rules: [{
    id: "r1", enabled: false, scopes: ["artifacts", "caches"], includeExpensive: false, olderThanDays: 30,
    schedule: { every: "weekly", weekday: 1, hour: 9, minute: 0 }, lastRun: null,
  }],
};

function finding(id: string, over: Partial<Finding> = {}): Finding {
  return {
    id, category: "containers", kind: "docker-image", path: `/home/me/x/${id}`, size_bytes: 2e9,
    tier: "regenerable_expensive", status: "REMOVABLE", reason: "", last_activity: null,
    details: { idle_days: 90 }, cleanup: null, ...over,
  } as Finding;
}

const FINDINGS = [
  finding("img1"), finding("img2", { size_bytes: 3e9 }), finding("img3", { status: "REVIEW", path: "/home/me/x/review-app" }),
  finding("nm", { category: "artifacts", kind: "node_modules", tier: "regenerable", details: { idle_days: 5, project: "/home/me/shop" } }),
  finding("live", { category: "artifacts", kind: "target", status: "ACTIVE", details: { idle_days: 0 } }),
];

const RECORD: ActionRecord = {
  id: "a1", ts: 0, trigger: "manual", ruleId: null, freedBytes: 5e9, undoneAt: null, logPath: null, findings: [],
  items: [{ id: "x", name: "x", category: "artifacts", tier: "regenerable", path: "/p", sizeBytes: 1, outcome: "done",
    freedBytes: 1, destination: null, message: "", trashed: [{ original: "/p", location: "/home/u/.local/share/Trash/files/p" }] }],
};

function input(over: Partial<EntryInput> = {}): EntryInput {
  return {
    query: "", findings: FINDINGS, agents: {}, busy: null, selectionSize: 0, lastRecord: null,
    settings: SETTINGS, demo: false, home: "/home/me", now: Date.parse("2025-03-12T10:00:00Z"), ...over,
  };
}

const titles = (entries: { title: string }[]) => entries.map((e) => e.title);

describe("the entry list", () => {
  it.each([
    ["linux", "Ctrl+R", "Ctrl+A"],
    [undefined, "\u2318R", "\u2318A"],
    ["macos", "\u2318R", "\u2318A"],
  ])("key hints on %s name the modifier that acts there", (platform, scan, all) => {
    const entries = buildEntries(input(platform ? { platform } : {}), new UiStore(), () => {});
    expect(["scan", "select-all"].map((k) => entries.find((e) => e.key === k)?.right)).toEqual([scan, all]);
  });

  it("offers the examples, four actions and every view for an empty query", () => {
    const s = new UiStore();
    const entries = buildEntries(input(), s, () => {});
    expect(entries.map((e) => e.section)).toEqual([
      ...Array(5).fill("Try"), ...Array(4).fill("Actions"), ...Array(8).fill("Go to"),
    ]);
    expect(titles(entries).slice(5, 9)).toEqual([
      "Scan now", "Select everything safe", "Clear the selection", "Run rule now: artifacts + caches",
    ]);
    expect(entries[6]!.sub).toBe("3 items · 7.0 GB");
    expect(entries[7]!.disabled).toBe(true);
    expect(entries[8]!.sub).toBe("every Monday · idle 30+ days · off");
    const withUndo = buildEntries(input({ lastRecord: RECORD, busy: "scan" }), s, () => {});
    expect(withUndo[8]!.title).toBe("Undo the last cleanup · 5.0 GB");
    expect(withUndo[5]!.disabled).toBe(true);
    const undone = buildEntries(input({ lastRecord: { ...RECORD, undoneAt: 1 } }), s, () => {});
    expect(undone[8]!.key).toBe("rule-r1");
    // A plain folder named as the Trash keeps nothing undo could check.
    const folderTrash = { ...RECORD, items: RECORD.items.map((i) => ({ ...i, trashed: [{ original: "/p", location: "/tmp/trash/p" }] })) };
    expect(buildEntries(input({ lastRecord: folderTrash }), s, () => {})[8]!.key).toBe("rule-r1");
  });

  it("selects what the words describe and says what stays unselected", () => {
    const s = new UiStore();
    const [select] = buildEntries(input({ query: "docker images older than 60 days" }), s, () => {});
    expect(select).toMatchObject({
      key: "select", title: "Select 2 items · 5.0 GB",
      sub: "Docker images · idle 60+ days · 1 needs a look and stays unselected",
    });
    select!.run();
    expect([...s.get().selection].sort()).toEqual(["img1", "img2"]);
    expect(s.get().toasts[0]).toMatchObject({ tone: "info", title: "Selected 2 items · 5.0 GB" });
  });

  it.each([
    ["review", "select", "1 item found, none safe to reclaim", true],
    ["ollama", "select-none", "Nothing matches", true],
    ["img1", "select", "Select 1 item · 2.0 GB", false],
  ])("%s leads with %s", (query, key, title, disabled) => {
    const entries = buildEntries(input({ query }), new UiStore(), () => {});
    expect(entries[0]).toMatchObject({ key, title, disabled });
  });

  it("drops unscored actions and views and caps them at five and four", () => {
    const entries = buildEntries(input({ query: "e" }), new UiStore(), () => {});
    expect(entries.filter((e) => e.section === "Actions")).toHaveLength(5);
    expect(entries.filter((e) => e.section === "Go to")).toHaveLength(4);
    const ov = buildEntries(input({ query: "ov" }), new UiStore(), () => {});
    expect(titles(ov.filter((e) => e.section === "Go to"))).toEqual(["Overview", "History"]);
    expect(buildEntries(input({ query: "qqqzzz" }), new UiStore(), () => {})).toEqual([]);
  });

  // Enter runs the first action, so a setting's entry shows only for words
  // that name it: every typed word begins a word of its title or keywords,
  // and a word that only names a view ("settings", "worktrees") goes there.
  const GITHUB_ON = { ...SETTINGS, github: true };
  it.each([
    ["undo", []],
    ["quit", [], GITHUB_ON],
    ["alrts", []],
    ["tdao", []],
    ["alerts", ["alerts"]],
    ["disk al", ["alerts"]],
    ["Disk  AL", ["alerts"]],
    ["disk-al", ["alerts"]],
    ["turn off", ["alerts"]],
    ["turn of", ["alerts"]],
    ["turn offf", []],
    ["turn disk on", []],
    ["notif", ["alerts"]],
    ["Turn disk alerts off", ["alerts"]],
    ["Ask GitHub about squash merges", ["github"]],
    ["Stop asking GitHub about squash merges", ["github"], GITHUB_ON],
    ["gh", ["github"], GITHUB_ON],
    ["squash-merges", ["github"], GITHUB_ON],
    ["git hub", [], GITHUB_ON],
    ["settings", []],
    ["worktrees", [], GITHUB_ON],
    ["settings alerts", ["alerts"]],
    ["demo", ["example"]],
    ["example data", ["example"]],
    ["wide", []],
    ["-", []],
  ] as [string, string[], Settings?][])("%j ranks the setting entries %j", (query, keys, settings = SETTINGS) => {
    const entries = buildEntries(input({ query, settings }), new UiStore(), () => {});
    const settingKeys = entries.map((e) => e.key).filter((k) => ["alerts", "github", "example"].includes(k));
    expect(settingKeys).toEqual(keys);
  });

  it.each(["undo", "quit", "settings", "worktrees", "alrts"])("Enter on %j changes no setting", async (query) => {
    const s = new UiStore();
    const saveSettings = vi.fn(async (next: Settings) => next);
    s.set({ api: { saveSettings } as unknown as Backend, settings: GITHUB_ON });
    const entries = buildEntries(input({ query, settings: GITHUB_ON }), s, () => {});
    entries[effectiveIndex(entries, 0)]?.run();
    await new Promise((done) => setTimeout(done, 0)); // saves go out after the ones before
    expect(saveSettings).not.toHaveBeenCalled();
  });

  it.each([
    ["alerts", SETTINGS, { alerts: false }, "Disk alerts turned off"],
    ["alerts", { ...SETTINGS, alerts: false }, { alerts: true }, "Disk alerts turned on"],
    ["github", SETTINGS, { github: true }, "sorvane now asks GitHub about squash merges"],
    ["github", GITHUB_ON, { github: false }, "sorvane no longer asks GitHub about squash merges"],
  ] as const)("running %s says what changed", async (key, settings, patch, title) => {
    const s = new UiStore();
    const saveSettings = vi.fn(async (next: Settings) => next);
    s.set({ api: { saveSettings } as unknown as Backend, settings });
    buildEntries(input({ query: key, settings }), s, () => {}).find((e) => e.key === key)!.run();
    await vi.waitFor(() => expect(s.get().toasts).toHaveLength(1));
    expect(saveSettings).toHaveBeenCalledWith({ ...settings, ...patch });
    expect(s.get().toasts[0]).toMatchObject({ tone: "done", title, body: "The switch is in Settings." });
  });

  it("says so when the change could not be saved", async () => {
    const s = new UiStore();
    s.set({ api: { saveSettings: async () => { throw "could not save: disk full"; } } as unknown as Backend, settings: SETTINGS });
    buildEntries(input({ query: "alerts" }), s, () => {}).find((e) => e.key === "alerts")!.run();
    await vi.waitFor(() => expect(s.get().toasts).toHaveLength(1));
    expect(s.get().toasts[0]).toMatchObject({ tone: "problem", title: "Disk alerts weren't changed", body: "could not save: disk full" });
    expect(s.get().settings?.alerts).toBe(true);
  });

  it("jumps to an item's view, selecting it only when it may be reclaimed", () => {
    const s = new UiStore();
    const items = buildEntries(input({ query: "live" }), s, () => {}).filter((e) => e.section === "Items");
    expect(items[0]).toMatchObject({ key: "f-live", sub: "Build artifacts · active", path: "~/x/live" });
    items[0]!.run();
    expect(s.get()).toMatchObject({ view: "projects", hover: "live", reveal: "live" });
    expect(s.get().selection.size).toBe(0);
    const img = buildEntries(input({ query: "img2" }), s, () => {}).find((e) => e.key === "f-img2")!;
    img.run();
    img.run();
    expect(s.get().toasts.map((t) => t.title)).toEqual(["Selected img2", "Deselected img2"]);
    expect(s.get().view).toBe("models");
  });

  it.each([
    ["docker-image", "containers", "models"], ["xcode-simulator-runtime", "xcode", "models"],
    ["docker-volume", "containers", "caches"], ["npm-cache", "package_caches", "caches"],
    ["worktree", "worktrees", "worktrees"], ["target", "artifacts", "projects"], ["ollama-model", "ai_models", "models"],
  ] as const)("%s of %s opens %s", (kind, category, view) => {
    expect(viewOfFinding({ kind, category })).toBe(view);
  });

  it("moves over enabled entries only, wrapping, and runs the first enabled one past a disabled current", () => {
    const e = (disabled: boolean) => ({ key: "", section: "Actions" as const, title: "", disabled, run: () => {} });
    const list = [e(true), e(false), e(true), e(false), e(false)];
    expect(effectiveIndex(list, 0)).toBe(1);
    expect(effectiveIndex(list, 3)).toBe(3);
    expect(effectiveIndex([e(true)], 0)).toBe(-1);
    expect(stepCurrent(list, 1, -1)).toBe(4);
    expect(stepCurrent(list, 4, 1)).toBe(1);
    expect(stepCurrent(list, 0, 1)).toBe(1);
    expect(stepCurrent(list, 0, -1)).toBe(4);
  });
});

describe("CommandPalette", () => {
  let host: HTMLDivElement;
  let root: Root;
  let store: UiStore;
  let listActions: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    listActions = vi.fn(async () => [RECORD]);
    store = new UiStore();
    store.set({
      api: { listActions, demo: false } as unknown as Backend, settings: SETTINGS, home: "/home/me",
      bundle: { report: { findings: FINDINGS }, agents: {} } as never,
    });
    act(() => root.render(<CommandPalette from={store} />));
  });
  afterEach(() => { act(() => root.unmount()); host.remove(); });

  const key = (target: EventTarget, k: string, init: KeyboardEventInit = {}) => {
    const ev = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init });
    act(() => { target.dispatchEvent(ev); });
    return ev;
  };
  const field = () => host.querySelector<HTMLInputElement>("input")!;

  it("toggles with Ctrl or Cmd+K, even from a text field, and fetches the newest record each time", async () => {
    const text = document.createElement("input");
    document.body.append(text);
    const ev = key(text, "K", { ctrlKey: true });
    expect(ev.defaultPrevented).toBe(true);
    await act(async () => {});
    expect(host.querySelector('[role="dialog"]')?.getAttribute("aria-label")).toBe("Command palette");
    expect(host.textContent).toContain("Undo the last cleanup · 5.0 GB");
    key(window, "k", { metaKey: true });
    expect(host.querySelector(".palette")).toBeNull();
    act(() => { window.dispatchEvent(new Event("sorv:palette")); });
    await act(async () => {});
    expect(listActions).toHaveBeenCalledTimes(2);
    text.remove();
  });

  it("keeps Escape to itself, so the selection survives", async () => {
    act(() => { window.dispatchEvent(new Event("sorv:palette")); });
    await act(async () => {});
    store.setSelection(["img1"], true);
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    key(field(), "Escape");
    window.removeEventListener("keydown", seen);
    expect(seen).not.toHaveBeenCalled();
    expect(host.querySelector(".palette")).toBeNull();
    expect(store.get().selection.size).toBe(1);
  });

  it("runs a Try entry in place and Enter past a disabled entry, never during composition", async () => {
    act(() => { window.dispatchEvent(new Event("sorv:palette")); });
    await act(async () => {});
    key(field(), "Enter");
    expect(field().value).toBe("docker images older than 60 days");
    expect(host.querySelector(".is-current")?.textContent).toContain("Select 2 items");
    act(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      set.call(field(), "review");
      field().dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(host.querySelector(".is-disabled")?.textContent).toContain("1 item found, none safe to reclaim");
    expect(host.querySelector(".is-current")?.textContent).toContain("review-app");
    key(field(), "Enter", { isComposing: true });
    expect(host.querySelector(".palette")).not.toBeNull();
    key(field(), "ArrowUp");
    key(field(), "ArrowDown");
    expect(host.querySelector(".is-current")?.textContent).toContain("review-app");
    key(field(), "Enter");
    expect(host.querySelector(".palette")).toBeNull();
    expect(store.get()).toMatchObject({ view: "models", hover: "img3" });
  });
});
