// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { Finding } from "../backend/model";
import { UiStore } from "../store/store";
import { AppRoot } from "./AppRoot";
import { CrashScreen } from "./CrashScreen";
import { collect } from "./registry";
import { handleShortcut } from "./shortcuts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const f = (id: string, status: Finding["status"], tier: Finding["tier"]): Finding => ({
  id, category: "package_caches", kind: "k", path: `/p/${id}`, size_bytes: 1, tier, status,
  reason: "", last_activity: null, details: {}, cleanup: null,
});

function press(s: UiStore, key: string, opts: { ctrl?: boolean; meta?: boolean; target?: Element | null } = {}) {
  const preventDefault = vi.fn();
  const handled = handleShortcut({ key, ctrlKey: !!opts.ctrl, metaKey: !!opts.meta, target: opts.target ?? document.body, preventDefault }, s);
  return { handled, prevented: preventDefault.mock.calls.length > 0 };
}

function storeWithScan() {
  const s = new UiStore();
  s.set({ bundle: { report: { findings: [f("a", "REMOVABLE", "regenerable"), f("b", "REMOVABLE", "review"), f("c", "ACTIVE", "regenerable"), f("d", "REVIEW", "review")] } } as never });
  return s;
}

describe("shortcuts", () => {
  test.each([
    ["1", "overview"], ["3", "projects"], ["7", "history"], [",", "settings"],
  ])("Mod+%s shows %s and clears the focus", (key, view) => {
    const s = storeWithScan();
    s.set({ view: "caches", focus: "xcode" });
    expect(press(s, key, { ctrl: true })).toEqual({ handled: true, prevented: true });
    expect(s.get()).toMatchObject({ view, focus: null });
    expect(press(s, key, { meta: true }).handled).toBe(true);
  });

  test.each(["8", "0"])("Mod+%s does nothing", (key) => {
    const s = storeWithScan();
    expect(press(s, key, { ctrl: true })).toEqual({ handled: false, prevented: false });
    expect(s.get().view).toBe("overview");
  });

  test("keys typed in a text field are left alone; a checkbox does not count", () => {
    const s = storeWithScan();
    const text = document.createElement("input");
    const box = Object.assign(document.createElement("input"), { type: "checkbox" });
    expect(press(s, "3", { ctrl: true, target: text }).handled).toBe(false);
    expect(press(s, "3", { ctrl: true, target: document.createElement("textarea") }).handled).toBe(false);
    expect(press(s, "3", { ctrl: true, target: box }).handled).toBe(true);
  });

  test("Mod+A selects what can be selected and nothing of tier review", () => {
    const s = storeWithScan();
    press(s, "A", { ctrl: true });
    expect([...s.get().selection]).toEqual(["a"]);
  });

  test("Escape closes Quick look, then zooms out, then clears the selection", () => {
    const s = storeWithScan();
    s.set({ quickLook: "a", zoom: { category: "artifacts" }, selection: new Set(["a"]) });
    press(s, "Escape");
    expect(s.get()).toMatchObject({ quickLook: null, zoom: { category: "artifacts" } });
    press(s, "Escape");
    expect(s.get().zoom).toBeNull();
    expect(s.get().selection.size).toBe(1);
    press(s, "Escape");
    expect(s.get().selection.size).toBe(0);
    expect(press(s, "Escape").handled).toBe(false);
  });

  test("Space opens Quick look on the hovered or the one selected finding, never on a button", () => {
    const s = storeWithScan();
    s.set({ selection: new Set(["a", "b"]) });
    expect(press(s, " ")).toEqual({ handled: false, prevented: false });
    s.set({ selection: new Set(["b"]) });
    expect(press(s, " ", { target: document.createElement("button") }).handled).toBe(false);
    expect(press(s, " ")).toEqual({ handled: true, prevented: true });
    expect(s.get().quickLook).toBe("b");
    press(s, " ");
    expect(s.get().quickLook).toBeNull();
    s.set({ hover: "d" });
    press(s, " ");
    expect(s.get().quickLook).toBe("d");
  });

  test("Mod+R starts a scan unless the application is busy", () => {
    const scan = vi.fn(() => new Promise(() => {}));
    const s = storeWithScan();
    s.set({ api: { scan } as never, busy: "reclaim" });
    press(s, "r", { ctrl: true });
    expect(scan).not.toHaveBeenCalled();
    s.set({ busy: null });
    press(s, "r", { ctrl: true });
    expect(scan).toHaveBeenCalledTimes(1);
  });
});

describe("app root", () => {
  let root: ReturnType<typeof createRoot> | null = null;
  afterEach(() => { act(() => root?.unmount()); root = null; document.body.replaceChildren(); });

  function mount(node: React.ReactNode) {
    const el = document.createElement("div");
    document.body.append(el);
    root = createRoot(el);
    act(() => root!.render(node));
    return el;
  }

  test.each([
    ["a known key", "history", "history"],
    ["a key outside the eight", "trash", "overview"],
  ])("%s shows its view", (_name, key, shown) => {
    const s = new UiStore();
    s.set({ ready: true, platform: "linux", view: key as never });
    const views = collect([["test", { views: { overview: () => <p>overview</p>, history: () => <p>history</p> } }]]);
    const el = mount(<AppRoot windowKind="main" from={s} slots={views} start={async () => {}} />);
    expect(el.querySelector(".app.platform-linux main.main")?.textContent).toBe(shown);
  });

  test("two parts claiming one view stop with both names", () => {
    const view = () => null;
    expect(() => collect([["a", { views: { rules: view } }], ["b", { views: { rules: view } }]])).toThrow("view rules is contributed by both a and b");
  });

  test("a view that throws shows the crash view and is reported once", () => {
    const report = vi.fn();
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    const s = new UiStore();
    s.set({ ready: true, platform: "linux" });
    const Broken = () => { throw new TypeError("no <b>bundle</b>"); };
    const views = collect([["test", { views: { overview: Broken } }]]);
    const el = mount(<CrashScreen report={report}><AppRoot windowKind="main" from={s} slots={views} start={async () => {}} /></CrashScreen>);
    quiet.mockRestore();
    expect(el.querySelector(".crashed[role=alert] h2")?.textContent).toBe("Something went wrong");
    expect(el.querySelector(".crashed pre")?.textContent).toBe("no <b>bundle</b>");
    expect(el.querySelector(".crashed b")).toBeNull();
    expect(report).toHaveBeenCalledTimes(1);
    expect(report.mock.calls[0]![0]).toMatch(/^TypeError: no <b>bundle<\/b>\n/);
  });
});
