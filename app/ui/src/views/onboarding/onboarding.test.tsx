// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Backend } from "../../backend/backend";
import type { CliLocation, Settings } from "../../backend/model";
import { UiStore } from "../../store/store";
import { OnboardingView } from "./OnboardingView";

const SETTINGS = {
  roots: [], dormantDays: 30, cliPath: null, alertFreePercent: 10, alerts: true, autoScanHours: 24, github: true,
  connectionMbps: 100, rules: [], onboarded: false, scanProtected: true,
} as Settings;
const CLI: CliLocation = { path: "/usr/bin/sorvane", version: "0.4.1", progress: true, source: "path" };

describe("OnboardingView", () => {
  let host: HTMLDivElement;
  let root: Root;
  let s: UiStore;
  let saves: Settings[];
  let failSave: boolean;
  let scan: ReturnType<typeof vi.fn>;
  let located: (v: CliLocation | null) => void;

  beforeEach(() => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    saves = [];
    failSave = false;
    scan = vi.fn(() => new Promise(() => {}));
    s = new UiStore();
    s.set({
      settings: SETTINGS, cli: null, home: "/home/me",
      api: {
        demo: false, scan,
        locateCli: () => new Promise<CliLocation | null>((ok) => { located = ok; }),
        saveSettings: async (next: Settings) => {
          if (failSave) throw "could not save: read-only";
          saves.push(next);
          return { ...next, roots: next.roots.map((r) => r.replace(/^~/, "/home/me")) };
        },
      } as unknown as Backend,
    });
    act(() => root.render(<OnboardingView from={s} />));
  });
  afterEach(() => { act(() => root.unmount()); host.remove(); });

  const button = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent?.includes(text))!;

  it("finds the CLI on Check again, disabled while it looks", async () => {
    expect(host.textContent).toContain("The sorvane CLI isn't installed");
    expect(button("Start the first scan").disabled).toBe(true);
    act(() => button("Check again").click());
    expect(button("Check again").disabled).toBe(true);
    await act(async () => { located(CLI); });
    expect(host.querySelector(".step.is-ok .h")?.textContent).toBe("sorvane CLI 0.4.1 found");
    expect(button("Start the first scan").disabled).toBe(false);
  });

  it("saves once with the trimmed folder and scans only after the save", async () => {
    act(() => s.set({ cli: CLI }));
    const field = host.querySelector<HTMLInputElement>('[aria-label="Folder to scan"]')!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "  ~/code  ");
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    failSave = true;
    await act(async () => button("Start the first scan").click());
    expect(scan).not.toHaveBeenCalled();
    expect(s.get().settings?.onboarded).toBe(false);
    failSave = false;
    await act(async () => button("Start the first scan").click());
    expect(saves).toEqual([{ ...SETTINGS, onboarded: true, roots: ["~/code"], scanProtected: false }]);
    expect(s.get().settings?.roots).toEqual(["/home/me/code"]);
    expect(scan).toHaveBeenCalledTimes(1);
  });

  it("keeps the decorative slide out of reach", () => {
    const hero = host.querySelector(".hero-slide")!;
    expect(hero.getAttribute("aria-hidden")).toBe("true");
    expect(hero.hasAttribute("inert")).toBe(true);
    expect(host.querySelectorAll(".promises li")).toHaveLength(4);
  });
});
