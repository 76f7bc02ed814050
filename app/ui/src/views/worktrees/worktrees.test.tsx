// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, test, vi } from "vitest";
import type { AgentMatch, Finding, ReclaimRequest } from "../../backend/model";
import { UiStore } from "../../store/store";
import { finding } from "../sidebar/fixture";
import { branchText, isStripCandidate, matchedCount, statusCounts, visibleGroups } from "./worktreeList";
import { WorktreesView } from "./WorktreesView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const wt = (path: string, size: number, over: Partial<Finding> = {}, details: Record<string, unknown> = {}) =>
  finding({ kind: "worktree", category: "worktrees", path, size_bytes: size, details: { branch: `b-${path}`, ...details }, ...over });
const match = (agent: string, title: string | null = null): AgentMatch => ({ agent, title, sessions: 1, lastActive: null, source: "path" });

describe("worktree list", () => {
  test.each([
    [50_000_000, false], [50_000_001, true],
  ])("a REVIEW worktree with %d bytes of build output is a strip candidate: %s", (bytes, want) => {
    expect(isStripCandidate(wt("/a", 1e9, { status: "REVIEW" }, { artifact_bytes: bytes }))).toBe(want);
    expect(isStripCandidate(wt("/a", 1e9, { status: "REMOVABLE" }, { artifact_bytes: bytes }))).toBe(false);
  });

  test.each([
    [undefined, "(no branch)"], ["", "(no branch)"], ["\u2013", "(no branch)"], ["(detached)", "(detached)"], ["main", "main"],
  ])("branch %o reads %s", (branch, want) => {
    expect(branchText(finding({ details: { branch } }))).toBe(want);
  });

  const all = [
    wt("/other/small", 10), wt("/x/big", 900, { status: "REVIEW" }), wt("/cc/one", 50), wt("/cu/two", 70),
    wt("/cc/active", 999, { status: "ACTIVE" }), wt("/co/three", 5, { status: "ORPHAN" }), wt("/weird", 40),
  ];
  const agents = {
    "/cc/one": match("claude-code", "Fix login"), "/cc/active": match("claude-code"), "/cu/two": match("cursor"),
    "/co/three": match("conductor"), "/weird": match("aider"),
  };

  test("groups come in the fixed agent order, largest first inside each; unknown agents are other", () => {
    const groups = visibleGroups(all, agents, "dormant", "");
    expect(groups.map((g) => [g.key, g.badge, g.rows.map((f) => f.path)])).toEqual([
      ["claude-code", "CC", ["/cc/one"]],
      ["cursor", "Cu", ["/cu/two"]],
      ["conductor", "Co", ["/co/three"]],
      ["other", "\u00b7\u00b7", ["/x/big", "/weird", "/other/small"]],
    ]);
    expect(visibleGroups(all, agents, "ACTIVE", "").map((g) => g.rows.map((f) => f.path))).toEqual([["/cc/active"]]);
  });

  test("the text filter reads path, branch, session title and agent name, in any case", () => {
    const paths = (text: string) => visibleGroups(all, agents, "dormant", text).flatMap((g) => g.rows.map((f) => f.path));
    expect(paths("claude")).toEqual(["/cc/one"]);
    expect(paths("CLAUDE")).toEqual(["/cc/one"]);
    expect(paths("fix LOGIN")).toEqual(["/cc/one"]);
    expect(paths("b-/weird")).toEqual(["/weird"]);
    expect(paths("nothing like it")).toEqual([]);
  });

  test("counts and the matched count cover every worktree before filtering", () => {
    expect(statusCounts(all)).toEqual({ dormant: 6, REMOVABLE: 4, REVIEW: 1, ORPHAN: 1, ACTIVE: 1 });
    expect(matchedCount(all, agents)).toBe(5);
  });
});

function render(s: UiStore) {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(<WorktreesView from={s} />));
  return { host, unmount: () => act(() => root.unmount()) };
}

const click = (el: Element | null | undefined) => act(() => (el as HTMLElement).click());

describe("WorktreesView", () => {
  test("the strip button frees the build output by path and is off while busy", async () => {
    const reclaim = vi.fn(async (_req: ReclaimRequest) => ({ id: "r1", freedBytes: 6e8, items: [], findings: [], undoneAt: null }));
    const keep = wt("/home/me/wt/keep", 2e9, { status: "REVIEW", reason: "1 uncommitted change" }, { artifact_bytes: 6e8 });
    const s = new UiStore();
    s.set({ api: { reclaim } as never, home: "/home/me", bundle: { report: { findings: [keep, wt("/home/me/wt/ok", 1e9)] }, agents: {} } as never });
    const { host, unmount } = render(s);
    expect(host.querySelector(".callout")?.textContent).toBe(
      "1 worktree needs a look before it can go, but its build output doesn't: 600 MB of git-ignored node_modules, target and friends can be freed while keeping the worktree and its uncommitted work.");
    const button = () => [...host.querySelectorAll<HTMLButtonElement>(".act .btn")].find((b) => b.textContent === "Free 600 MB")!;
    expect(host.querySelector(".path")?.textContent).toBe("~/wt/keep");

    act(() => s.set({ busy: "scan" }));
    expect(button().disabled).toBe(true);
    act(() => s.set({ busy: null }));
    await act(async () => { button().click(); });
    expect(reclaim).toHaveBeenCalledWith({ ids: ["/home/me/wt/keep"], scopes: ["worktrees"], includeExpensive: true, stripArtifacts: true });

    click([...host.querySelectorAll(".seg button")].find((b) => b.textContent?.startsWith("Active")));
    expect(host.querySelector(".callout")).toBeNull();
    expect(host.querySelector(".empty")?.textContent).toBe("No worktrees hereNothing matches this filter.");
    unmount();

    // Coming back starts from "All dormant" again.
    const again = render(s);
    expect(again.host.querySelector(".seg button[aria-pressed='true']")?.textContent).toBe("All dormant2");
    again.unmount();
  });

  test("an item chosen in the palette shows: the filters switch to one that holds it, for that visit only", () => {
    const busy = wt("/home/me/wt/busy", 3e9, { id: "busy", status: "ACTIVE" });
    const old = wt("/home/me/wt/old", 1e9, { id: "old" });
    const s = new UiStore();
    s.set({ home: "/home/me", bundle: { report: { findings: [busy, old] }, agents: {} } as never });
    // What a palette choice does: show the item's view, point at the item.
    const choose = (id: string) => act(() => { s.showView("worktrees"); s.set({ hover: id, reveal: id }); });
    let { host, unmount } = render(s);
    const pressed = () => host.querySelector(".seg button[aria-pressed='true']")?.textContent;
    expect(pressed()).toBe("All dormant1");

    choose("busy");
    expect(pressed()).toBe("Active1");
    expect(host.querySelector(".row.is-hover .path")?.textContent).toBe("~/wt/busy");

    // A text that hides the chosen item is cleared too; one that shows it stays.
    const search = host.querySelector<HTMLInputElement>("input.search")!;
    act(() => { Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(search, "nothing"); search.dispatchEvent(new Event("input", { bubbles: true })); });
    choose("old");
    expect([pressed(), search.value]).toEqual(["All dormant1", ""]);
    act(() => s.set({ hover: null }));
    expect(pressed()).toBe("All dormant1");

    // The pointer left "busy" marked; leaving and coming back starts from
    // "All dormant" all the same, and only a new choice moves the filter.
    choose("busy");
    expect(pressed()).toBe("Active1");
    unmount();
    act(() => { s.showView("overview"); s.showView("worktrees"); });
    ({ host, unmount } = render(s));
    expect(s.get().hover).toBe("busy");
    expect(pressed()).toBe("All dormant1");
    choose("busy");
    expect(pressed()).toBe("Active1");
    unmount();
  });

  test("counted sentences agree with their count", () => {
    const strip = (path: string) => wt(path, 2e9, { status: "REVIEW" }, { artifact_bytes: 6e8 });
    const s = new UiStore();
    s.set({ bundle: { report: { findings: [strip("/a"), strip("/b")] }, agents: {} } as never });
    const { host, unmount } = render(s);
    expect(host.querySelector(".callout")?.textContent).toMatch(/^2 worktrees need a look before they can go, but their build output doesn't/);
    unmount();
  });

  test("before the first scan everything is 0 and the dormant empty state shows", () => {
    const { host, unmount } = render(new UiStore());
    expect([...host.querySelectorAll(".seg .n")].map((n) => n.textContent)).toEqual(["0", "0", "0", "0", "0"]);
    expect(host.querySelector(".empty p")?.textContent).toBe("No dormant worktrees under the folders you scan.");
    expect(host.querySelector(".page-head p")?.textContent).toContain("session that made it. A worktree");
    unmount();
  });
});
