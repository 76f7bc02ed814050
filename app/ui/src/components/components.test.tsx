// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Backend } from "../backend/backend";
import type { Finding, InspectReport, ScanBundle } from "../backend/model";
import { UiStore, initialState } from "../store/store";
import { commandLine, reclaimCode, selectLabel } from "./findingText";
import { SelectCheck } from "./SelectCheck";
import { GroupCheck } from "./GroupCheck";
import { QuickLook, gitLine } from "./QuickLook";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function f(id: string, over: Partial<Finding> = {}): Finding {
  return {
    id, category: "package_caches", kind: "npm", path: `/home/me/${id}`, size_bytes: 1e9, tier: "regenerable",
    status: "REMOVABLE", reason: "", last_activity: null, details: {}, cleanup: null, ...over,
  };
}
function bundle(findings: Finding[]): ScanBundle {
  return {
    report: { schema_version: 1, tool_version: "1", scanned_roots: [], dormant_after_days: 30, summary: { reclaimable_bytes: 0, by_tier: {}, by_category: {} }, findings, stale_metadata: [] },
    agents: {}, scannedAt: 0, durationMs: 0, warnings: [], cliVersion: "1",
  };
}

let host: HTMLElement | null = null;
afterEach(() => { host?.remove(); host = null; });
async function mount(node: React.ReactNode) {
  host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  await act(async () => { root.render(node); });
  return host;
}

describe("reclaim code line", () => {
  it.each([
    [["docker", "volume", "rm", "/Users/me/My Volume"], 'docker volume rm "/Users/me/My Volume"'],
    [["npm", "cache", "clean", "--force"], "npm cache clean --force"],
  ])("%j", (argv, want) => { expect(commandLine(argv)).toBe(want); });
  it.each([
    [f("a", { cleanup: { action: "trash", paths: ["/a"] } }), "move to the Trash: this folder"],
    [f("b", { cleanup: { action: "trash", paths: ["/a", "/b"] } }), "move to the Trash: 2 paths"],
    [f("w", { kind: "worktree", category: "worktrees" }), "git worktree remove (branch kept)"],
  ])("%#", (finding, want) => { expect(reclaimCode(finding)).toBe(want); });
  it("writes the git state of a worktree", () => {
    expect(gitLine({ changed: 2, untracked: 0, unpushed: 3, merged_into: "origin/main" })).toBe("2 changed · 3 unpushed · merged into origin/main");
    expect(gitLine({})).toBe("clean");
  });
});

describe("QuickLook", () => {
  it("drops a late inspect answer of a finding no longer shown, and never inspects a pseudo-path", async () => {
    const answers: Record<string, (r: InspectReport) => void> = {};
    const inspect = vi.fn((path: string) => new Promise<InspectReport>((ok) => { answers[path] = ok; }));
    const api = { inspect } as unknown as Backend;
    const a = f("a");
    const img = f("img", { path: "docker://image/x", category: "containers" });
    const b = f("b");
    const s = new UiStore({ ...initialState(), api, bundle: bundle([a, img, b]), quickLook: "a" });
    const el = await mount(<QuickLook from={s} />);
    await act(async () => { s.setQuickLook("img"); });
    expect(el.textContent).not.toContain("Largest inside");
    expect(el.textContent).not.toContain("Copy path");
    await act(async () => { s.setQuickLook("b"); });
    await act(async () => { answers["/home/me/a"]!({ children: [{ name: "late", bytes: 1, dir: true }], totalChildren: 1, otherBytes: 0, partial: false }); });
    expect(el.textContent).not.toContain("late/");
    expect(el.querySelector("[aria-label='Measuring']")).not.toBeNull();
    await act(async () => {
      answers["/home/me/b"]!({ children: [{ name: "dist", bytes: 5, dir: true }], totalChildren: 20, otherBytes: 7e9, partial: true });
    });
    expect(el.textContent).toContain("dist/");
    expect(el.textContent).toContain("19 more");
    expect(el.textContent).toContain("Still measuring when time ran out; sizes are at least this big.");
    expect(inspect.mock.calls.map((c) => c[0])).toEqual(["/home/me/a", "/home/me/b"]);
  });
});

describe("check boxes are named for what they select", () => {
  it.each([
    [f("a", { category: "artifacts", kind: "node_modules", details: { project: "/home/me/code/cutil", relative_path: "node_modules" } }), "Select node_modules in cutil"],
    [f("b", { category: "artifacts", kind: "target", details: { project: "/home/me/code/cutil/", relative_path: "crates/x/target" } }), "Select crates/x/target in cutil"],
    [f("c", { category: "artifacts", kind: "dist", details: {} }), "Select dist"],
    [f("w", { category: "worktrees", kind: "worktree", path: "/home/me/code/app-wt/warm-hare", details: { branch: "feat/geo" } }), "Select feat/geo in warm-hare"],
    [f("d", { category: "worktrees", kind: "worktree", path: "/home/me/code/app-wt/warm-hare", details: { branch: "(detached)" } }), "Select worktree warm-hare"],
    [f("n", { path: "/home/me/.npm/_cacache", details: { name: "npm cache" } }), "Select npm cache"],
  ])("%#: %s", (finding, want) => { expect(selectLabel(finding)).toBe(want); });

  it("gives a row's box its row's name and a group's box its group's", async () => {
    const row = f("a", { category: "artifacts", kind: "node_modules", details: { project: "/home/me/code/cutil", relative_path: "node_modules" } });
    const el = await mount(<><SelectCheck finding={row} from={new UiStore(initialState())} /><GroupCheck findings={[row]} name="cutil" from={new UiStore(initialState())} /></>);
    expect([...el.querySelectorAll("[role=checkbox]")].map((b) => b.getAttribute("aria-label"))).toEqual(["Select node_modules in cutil", "Select all in cutil"]);
  });
});

describe("GroupCheck", () => {
  it("is mixed with one of two selected and selects both on a click, ignoring the locked one", async () => {
    const items = [f("a"), f("b"), f("r", { status: "REVIEW" })];
    const s = new UiStore({ ...initialState(), selection: new Set(["a"]) });
    const el = await mount(<GroupCheck findings={items} from={s} />);
    const box = el.querySelector("[role=checkbox]")!;
    expect(box.getAttribute("aria-label")).toBe("Select all in this group");
    expect(box.getAttribute("aria-checked")).toBe("mixed");
    await act(async () => { (box as HTMLElement).click(); });
    expect([...s.get().selection].sort()).toEqual(["a", "b"]);
    expect(box.getAttribute("aria-checked")).toBe("true");
  });
});
