// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, test } from "vitest";
import type { Backend } from "../../backend/backend";
import type { Rule, Settings } from "../../backend/model";
import { initialState, UiStore } from "../../store/store";
import {
  coversText, dayValue, daysText, footState, lastRunText, newRule, TIME_CHOICES, timeValue, whatValue,
  withDay, withDays, withTime, withWhat,
} from "./ruleSentence";
import { RulesView } from "./RulesView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const rule = (over: Partial<Rule> = {}): Rule => ({
  id: "default-caches", enabled: true, scopes: ["caches"], includeExpensive: false, olderThanDays: 14,
  schedule: { every: "weekly", weekday: 0, hour: 3, minute: 0 }, lastRun: null, ...over,
});

describe("rule sentence", () => {
  test.each([
    ["weekly on Sunday at 3:00", rule(), "0", "3:0", "caches", "14"],
    ["daily, keeps its weekday for later", rule({ schedule: { every: "daily", weekday: 2, hour: 23, minute: 30 } }), "daily", "23:30", "caches", "14"],
    ["an every edited by hand reads as weekly", rule({ schedule: { every: "monthly", weekday: 5, hour: 0, minute: 0 } }), "5", "0:0", "caches", "14"],
    ["scopes sorted; no age limit shows 0", rule({ scopes: ["worktrees", "caches", "artifacts"], olderThanDays: null }), "0", "3:0", "artifacts,caches,worktrees", "0"],
  ] as const)("%s", (_name, r, day, time, what, days) => {
    expect([dayValue(r), timeValue(r), whatValue(r), daysText(r)]).toEqual([day, time, what, days]);
  });

  test("48 times, every half hour", () => {
    expect(TIME_CHOICES).toHaveLength(48);
    expect(TIME_CHOICES.slice(0, 3)).toEqual([{ value: "0:0", caption: "0:00" }, { value: "0:30", caption: "0:30" }, { value: "1:0", caption: "1:00" }]);
    expect(TIME_CHOICES.at(-1)).toEqual({ value: "23:30", caption: "23:30" });
  });

  test("day then weekday then day keeps the weekday", () => {
    let r = withDay(rule(), "daily");
    expect(r.schedule).toEqual({ every: "daily", weekday: 0, hour: 3, minute: 0 });
    r = withDay(r, "2");
    expect(r.schedule).toEqual({ every: "weekly", weekday: 2, hour: 3, minute: 0 });
    expect(withDay(r, "daily").schedule.weekday).toBe(2);
    expect(withTime(r, "22:30").schedule).toEqual({ every: "weekly", weekday: 2, hour: 22, minute: 30 });
    expect(withWhat(r, "artifacts,caches").scopes).toEqual(["artifacts", "caches"]);
  });

  test.each([["2 weeks", 2], ["", null], ["0", null], ["00", null], ["3a0", 30], ["abc", null]] as const)(
    "days typed %j store %j", (typed, stored) => { expect(withDays(rule(), typed).olderThanDays).toBe(stored); },
  );

  test("a new rule", () => {
    const nowMs = 1_741_773_600_000;
    expect(newRule(nowMs)).toEqual({
      id: `rule-${nowMs.toString(36)}`, enabled: false, scopes: ["artifacts"], includeExpensive: false, olderThanDays: 90,
      schedule: { every: "weekly", weekday: 6, hour: 10, minute: 0 }, lastRun: null,
    });
  });

  test("foot texts", () => {
    const next = { "default-caches": Date.UTC(2025, 2, 16, 3, 0) / 1000 };
    const now = Date.UTC(2025, 2, 12, 10) / 1000;
    expect(footState(rule(), next, "en-US")).toMatch(/^Next run Sun \d{1,2}:00\s(AM|PM)$/);
    expect(footState(rule({ enabled: false }), next, "en-US")).toBe("Off");
    expect(footState(rule({ id: "other" }), next, "en-US")).toBe("On");
    expect(lastRunText(rule(), now)).toBe("· last run never");
    expect(lastRunText(rule({ lastRun: now - 10 }), now)).toBe("· last run just now");
    expect(coversText(rule({ scopes: ["worktrees", "caches", "artifacts"] }))).toBe(
      "· covers dormant worktrees, caches, models & Xcode data, idle project build output",
    );
  });
});

describe("rules view", () => {
  const settings = (rules: Rule[]): Settings => ({
    roots: [], dormantDays: 30, cliPath: null, alertFreePercent: 10, alerts: true, autoScanHours: 24, github: true,
    connectionMbps: 100, rules, onboarded: true, scanProtected: false,
  });

  /** A backend whose saves answer only when the test lets them. */
  function slowApi() {
    const saved: Settings[] = [];
    const waiting: (() => void)[] = [];
    const api = {
      saveSettings: (s: Settings) => new Promise<Settings>((ok) => { saved.push(s); waiting.push(() => ok(s)); }),
      ruleSchedule: async () => ({}),
      on: () => () => undefined,
    } as unknown as Backend;
    // Saves go out one after another, so each answer lets the next one leave.
    const answerAll = async () => {
      for (;;) {
        await act(async () => { await new Promise((ok) => setTimeout(ok, 0)); });
        const next = waiting.shift();
        if (!next) return;
        await act(async () => next());
      }
    };
    return { api, saved, answerAll };
  }

  function render(s: UiStore) {
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    act(() => root.render(<RulesView from={s} />));
    return { host, unmount: () => act(() => root.unmount()) };
  }

  const pick = (host: HTMLElement, label: string, value: string) => act(() => {
    const el = host.querySelector<HTMLSelectElement | HTMLInputElement>(`[aria-label="${label}"]`)!;
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });

  test("two quick edits before any save answers are both kept", async () => {
    const { api, saved, answerAll } = slowApi();
    const s = new UiStore({ ...initialState(), api, ready: true, settings: settings([rule()]) });
    const { host, unmount } = render(s);
    pick(host, "Day", "daily");
    pick(host, "Time", "22:30");
    await answerAll();
    expect(saved).toHaveLength(2);
    expect(saved[1]!.rules[0]!.schedule).toEqual({ every: "daily", weekday: 0, hour: 22, minute: 30 });
    expect(s.get().settings!.rules[0]!.schedule).toEqual({ every: "daily", weekday: 0, hour: 22, minute: 30 });
    expect(host.querySelector<HTMLSelectElement>('[aria-label="Time"]')!.value).toBe("22:30");
    unmount();
  });

  test("new, switch, days and delete each save; the card follows the store", async () => {
    const { api, saved, answerAll } = slowApi();
    const s = new UiStore({ ...initialState(), api, ready: true, settings: settings([rule()]) });
    const { host, unmount } = render(s);
    const button = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent?.includes(text))!;
    act(() => button("New rule").click());
    await answerAll();
    expect(s.get().settings!.rules.map((r) => r.id)).toEqual(["default-caches", expect.stringMatching(/^rule-[0-9a-z]+$/)]);
    expect(host.querySelectorAll(".rule.is-off")).toHaveLength(1);

    pick(host, "Days idle", "2 weeks");
    await answerAll();
    expect(s.get().settings!.rules[0]!.olderThanDays).toBe(2);
    expect(host.querySelector<HTMLInputElement>('[aria-label="Days idle"]')!.value).toBe("2");

    act(() => host.querySelector<HTMLButtonElement>('[role="switch"]')!.click());
    await answerAll();
    expect(s.get().settings!.rules[0]!.enabled).toBe(false);
    expect(host.querySelector(".rule-state")!.textContent).toBe("Off");

    act(() => host.querySelector<HTMLButtonElement>('[aria-label="Delete rule"]')!.click());
    await answerAll();
    expect(s.get().settings!.rules).toHaveLength(1);
    expect(saved).toHaveLength(4);
    unmount();
  });

  // Without a tray host the app ends with its window, so the page can't
  // promise the tray alone.
  test.each([
    ["linux", "in the tray, or while its window is open where no tray shows"],
    ["macos", "in the menu bar, or while its window is open where no menu bar shows"],
  ])("on %s the head says where rules run", (platform, where) => {
    const { api } = slowApi();
    const s = new UiStore({ ...initialState(), api, ready: true, platform, settings: settings([rule()]) });
    const { host, unmount } = render(s);
    expect(host.querySelector(".page-head p")!.textContent).toBe(
      `Caches fill back up. Rules clean them on a schedule while sorvane is running: ${where}. Every run shows up in History with Undo.`,
    );
    unmount();
  });

  test("a refused save leaves the stored rule shown", async () => {
    const api = {
      saveSettings: async () => { throw "could not save: disk full"; },
      ruleSchedule: async () => ({}),
      on: () => () => undefined,
    } as unknown as Backend;
    const s = new UiStore({ ...initialState(), api, ready: true, settings: settings([rule()]) });
    const { host, unmount } = render(s);
    pick(host, "Day", "3");
    await act(async () => { await new Promise((ok) => setTimeout(ok, 0)); });
    expect(host.querySelector<HTMLSelectElement>('[aria-label="Day"]')!.value).toBe("0");
    expect(s.get().toasts).toEqual([]);
    unmount();
  });
});
