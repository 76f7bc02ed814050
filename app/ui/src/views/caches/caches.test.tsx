// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, test } from "vitest";
import { UiStore } from "../../store/store";
import { finding } from "../sidebar/fixture";
import { cacheGroups } from "./cacheGroups";
import { CachesView } from "./CachesView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const findings = [
  finding({ id: "vol", category: "containers", kind: "docker-volume", path: "docker://volume/pg", size_bytes: 30, status: "REVIEW", tier: "review", reason: "volumes can hold data" }),
  finding({ id: "img", category: "containers", kind: "docker-image", size_bytes: 900 }),
  finding({ id: "npm", category: "package_caches", size_bytes: 5, path: "/home/me/.npm/_cacache", cleanup: { action: "command", command: ["npm", "cache", "clean", "--force"] } }),
  finding({ id: "pip", category: "package_caches", size_bytes: 5, path: "/home/me/.cache/pip", status: "ACTIVE", reason: "used today" }),
  finding({ id: "yarn", category: "package_caches", size_bytes: 8 }),
  finding({ id: "rt", category: "xcode", kind: "xcode-simulator-runtime", size_bytes: 800 }),
  finding({ id: "vscode", category: "editors", size_bytes: 1 }),
  finding({ id: "model", category: "ai_models", size_bytes: 1 }),
];

describe("cache groups", () => {
  test("table order, images and runtimes left out, largest first with ties in scan order", () => {
    expect(cacheGroups(findings).map((g) => [g.category, g.total, g.rows.map((f) => f.id)])).toEqual([
      ["package_caches", 18, ["yarn", "npm", "pip"]],
      ["containers", 30, ["vol"]],
      ["editors", 1, ["vscode"]],
    ]);
  });
});

describe("CachesView", () => {
  test("rows: cleanup line or reason, REVIEW badge, no path line for pseudo-paths", () => {
    const s = new UiStore();
    s.set({ home: "/home/me", bundle: { report: { findings } } as never });
    const host = document.createElement("div");
    const root = createRoot(host);
    act(() => root.render(<CachesView from={s} />));
    expect(host.querySelector(".page-head p")?.textContent).toBe(
      "49 B across package managers, Xcode, Docker and editors. These caches fill back up with use, which is what the Rules view is for.");
    const rows = [...host.querySelectorAll(".row")].map((r) => [
      r.querySelector(".name")?.textContent, r.querySelector(".sub")?.textContent,
      r.querySelector(".path")?.textContent ?? null, r.querySelector(".path")?.getAttribute("title") ?? null,
    ]);
    expect(rows[1]!.slice(1)).toEqual(["runs npm cache clean --force", "~/.npm/_cacache", "/home/me/.npm/_cacache"]);
    expect(rows[2]![1]).toBe("used today");
    expect(rows[3]).toEqual(["pgREVIEW", "volumes can hold data", null, null]);
    expect(host.querySelectorAll(".group-head .check").length).toBe(2);
    act(() => root.unmount());
  });

  test("with nothing found the page says what it looks at", () => {
    const s = new UiStore();
    s.set({ bundle: { report: { findings: [findings[1]!, findings[7]!] } } as never });
    const host = document.createElement("div");
    const root = createRoot(host);
    act(() => root.render(<CachesView from={s} />));
    expect(host.querySelector(".empty h3")?.textContent).toBe("No caches found");
    expect(host.querySelector(".empty p")?.textContent).toMatch(/^sorvane looks at package managers \(npm, pnpm/);
    act(() => root.unmount());
  });
});
