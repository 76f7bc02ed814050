// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Backend, UpdateHandle } from "../../backend/backend";
import type { CliLocation, Settings } from "../../backend/model";
import { UiStore } from "../../store/store";
import { downloadTime } from "../../vocab/format";
import { checkForUpdate } from "./checkForUpdate";
import { rootsWithFolder, speedFromInput } from "./settingsInput";
import { SettingsView } from "./SettingsView";
import { UpdateTimer } from "./UpdateTimer";

describe("form inputs", () => {
  it.each([
    ["~", [], ["/home/me"]],
    ["~/code", [], ["/home/me/code"]],
    ["~code", [], ["~code"]],
    ["  /srv/x  ", ["/a"], ["/a", "/srv/x"]],
    ["   ", [], null],
    ["/a", ["/a"], null],
    ["~/a", ["/home/me/a/"], ["/home/me/a/", "/home/me/a"]],
  ])("adding %j to %j", (text, roots, want) => {
    expect(rootsWithFolder(text, roots, "/home/me")).toEqual(want);
  });

  it.each([
    ["250 Mbps", 250], ["0", null], ["", null], ["Mbps", null], ["100000", 100000], ["100001", null], ["1", 1], ["1.5", 15],
  ])("speed %j", (text, want) => {
    expect(speedFromInput(text)).toBe(want);
  });

  it.each([[100, "~53 min"], [75, "~71 min"], [1000, "~5 min"], [25, "~3.6 h"]])("40 GB at %i Mbit/s", (mbps, want) => {
    expect(downloadTime(40e9, mbps)).toBe(want);
  });
});

function fakeApi(over: Partial<Backend> = {}): Backend {
  return { demo: false, ...over } as Backend;
}

describe("checkForUpdate", () => {
  afterEach(() => { vi.useRealTimers(); });

  it.each([
    ["no backend", null, false, "", []],
    ["up to date", async (): Promise<null> => null, false, "Up to date", ["info:sorvane is up to date"]],
    ["up to date, quiet", async (): Promise<null> => null, true, "Up to date", []],
    ["failed", async () => { throw "offline"; }, false, "Couldn't check", ["problem:Couldn't check for updates:offline"]],
    ["failed, quiet", async () => { throw "offline"; }, true, "Couldn't check", []],
    ["available, quiet", async () => ({ version: "0.1.7", notes: "", install: async () => {} }), true, "0.1.7 available",
      ["info:sorvane 0.1.7 is available:Signed and verified before it's installed. The app restarts once it's done."]],
  ] as const)("%s", async (_name, check, quiet, result, toasts) => {
    const s = new UiStore();
    if (check) s.set({ api: fakeApi({ checkUpdate: check as () => Promise<UpdateHandle | null> }) });
    expect(await checkForUpdate(s, quiet)).toBe(result);
    expect(s.get().toasts.map((t) => [t.tone, t.title, t.body].filter(Boolean).join(":"))).toEqual(toasts);
  });

  it("a failed install replaces the lasting Installing toast with the problem", async () => {
    vi.useFakeTimers();
    const s = new UiStore();
    s.set({ api: fakeApi({ checkUpdate: async () => ({ version: "0.1.7", notes: "Faster", install: async () => { throw "bad signature"; } }) }) });
    await checkForUpdate(s, true);
    const offer = s.get().toasts[0]!;
    expect(offer.body).toBe("Faster");
    vi.advanceTimersByTime(600_000);
    expect(s.get().toasts).toHaveLength(1);
    s.dismissToast(offer.id);
    offer.action!.run();
    expect(s.get().toasts.map((t) => t.title)).toEqual(["Installing 0.1.7…"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.get().toasts.map((t) => [t.title, t.body])).toEqual([["The update didn't install", "bad signature"]]);
  });

  it("runs quietly 30 s after start-up and then daily, never on the example machine", async () => {
    vi.useFakeTimers();
    for (const demo of [false, true]) {
      const checkUpdate = vi.fn(async () => null);
      const s = new UiStore();
      s.set({ api: fakeApi({ demo, checkUpdate }) });
      const host = document.createElement("div");
      const root = createRoot(host);
      act(() => root.render(<UpdateTimer from={s} />));
      await vi.advanceTimersByTimeAsync(29_999);
      expect(checkUpdate).toHaveBeenCalledTimes(0);
      await vi.advanceTimersByTimeAsync(1 + 86_400_000);
      expect(checkUpdate).toHaveBeenCalledTimes(demo ? 0 : 2);
      expect(s.get().toasts).toEqual([]);
      act(() => root.unmount());
    }
  });
});

const SETTINGS: Settings = {
  roots: ["/home/me/code"], dormantDays: 30, cliPath: null, alertFreePercent: 10, alerts: true, autoScanHours: 24,
  github: true, connectionMbps: 75, rules: [], onboarded: true, scanProtected: false,
};

describe("SettingsView", () => {
  let host: HTMLDivElement;
  let root: Root;
  let s: UiStore;
  let saved: Settings[];
  let failSave: boolean;
  let locateCli: ReturnType<typeof vi.fn<() => Promise<CliLocation | null>>>;

  beforeEach(() => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    saved = [];
    failSave = false;
    locateCli = vi.fn(async (): Promise<CliLocation | null> => ({ path: "/opt/sorvane", version: "0.4.1", progress: false, source: "settings" }));
    s = new UiStore();
    s.set({
      home: "/home/me", appVersion: "0.1.6", settings: SETTINGS,
      api: fakeApi({
        locateCli,
        saveSettings: async (next: Settings) => {
          if (failSave) throw "could not save: disk full";
          saved.push(next);
          return next;
        },
      }),
    });
    act(() => root.render(<SettingsView from={s} />));
  });
  afterEach(() => { act(() => root.unmount()); host.remove(); });

  const type = async (el: HTMLInputElement, value: string) => {
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(el, value);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    });
  };
  const byLabel = (name: string) => host.querySelector<HTMLInputElement>(`[aria-label="${name}"]`)!;
  const button = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === text)!;

  it("shows a custom speed, saves digits only and falls back on a bad one", async () => {
    expect(host.querySelector<HTMLSelectElement>("#settings-speed")!.value).toBe("custom");
    expect(host.textContent).toContain("40 GB is ~71 min at 75 Mbit/s.");
    await type(byLabel("Custom speed in Mbit/s"), "250 Mbps");
    expect(saved.map((x) => x.connectionMbps)).toEqual([250]);
    await type(byLabel("Custom speed in Mbit/s"), "0");
    expect(saved).toHaveLength(1);
    expect(byLabel("Custom speed in Mbit/s").value).toBe("250");
  });

  it("keeps every quick edit made before the first save answered", async () => {
    await act(async () => {
      (host.querySelector('[aria-label="Remove /home/me/code"]') as HTMLButtonElement).click();
      (host.querySelector('[aria-label="Ask GitHub"]') as HTMLButtonElement).click();
      (host.querySelector('[aria-label="Disk alerts"]') as HTMLButtonElement).click();
    });
    expect(s.get().settings).toMatchObject({ roots: [], github: false, alerts: false });
    expect(saved).toHaveLength(3);
  });

  it("a switch pressed twice before the first save answered ends where it began", async () => {
    await act(async () => {
      const github = host.querySelector('[aria-label="Ask GitHub"]') as HTMLButtonElement;
      github.click();
      github.click();
    });
    expect(saved.map((x) => x.github)).toEqual([false, true]);
    expect(s.get().settings?.github).toBe(true);
  });

  it("stops Find again at a failed save and reports what locate found", async () => {
    await type(byLabel("Path to the sorvane binary"), "  /opt/sorvane  ");
    failSave = true;
    await act(async () => { button("Find again").click(); });
    expect(locateCli).not.toHaveBeenCalled();
    failSave = false;
    await act(async () => { button("Find again").click(); });
    expect(saved.at(-1)!.cliPath).toBe("/opt/sorvane");
    expect(s.get().toasts.map((t) => t.title)).toEqual(["Using sorvane 0.4.1"]);
    expect(host.textContent).toContain("0.4.1 (update for live progress and Undo)");
  });

  it("adds folders by Enter and hides Updates on the example machine", async () => {
    await type(byLabel("Folder to add"), "~");
    await act(async () => {
      byLabel("Folder to add").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    expect(saved.at(-1)!.roots).toEqual(["/home/me/code", "/home/me"]);
    expect(byLabel("Folder to add").value).toBe("");
    expect(host.textContent).toContain("Version 0.1.6");
    act(() => s.set({ demo: true }));
    expect(host.textContent).not.toContain("Check for updates");
    expect(host.textContent).toContain("sorvane 0.1.6 · no telemetry");
  });
});
