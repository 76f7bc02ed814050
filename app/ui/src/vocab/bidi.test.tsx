// @vitest-environment happy-dom
// Names and paths reach the page in many places; in each of them a direction
// control must show as its code and never reorder what is drawn.
import { act, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import type { ActionRecord, Finding } from "../backend/model";
import { ToastStack } from "../app/ToastStack";
import { CodeText } from "../components/CodeText";
import { reclaimToast } from "../reclaim/reportReclaim";
import { undoToast } from "../reclaim/undoCleanup";
import { SlideCrumbs } from "../slide/SlideCrumbs";
import { CellTip, GroupTip } from "../slide/SlideTips";
import { UiStore } from "../store/store";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const CONTROLS = [0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069];
const ANY_CONTROL = /[\u202A-\u202E\u2066-\u2069]/;

let host: HTMLElement | null = null;
let unmount = () => {};
afterEach(() => { unmount(); host?.remove(); host = null; });

function mount(node: ReactNode): HTMLElement {
  host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(node));
  unmount = () => { unmount = () => {}; act(() => root.unmount()); };
  return host;
}

/** Every text node that holds a control, wherever it sits. */
function controlNodes(el: Node): string[] {
  const found: string[] = [];
  const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) if (ANY_CONTROL.test(n.textContent ?? "")) found.push(n.textContent!);
  return found;
}

function finding(over: Partial<Finding>): Finding {
  return {
    id: "w", category: "worktrees", kind: "worktree", path: "/home/me/wt/w", size_bytes: 1e9, tier: "regenerable",
    status: "REMOVABLE", reason: "", last_activity: null, details: {}, cleanup: null, ...over,
  };
}

function toasts(...inputs: Parameters<UiStore["pushToast"]>[0][]): ReactNode {
  const s = new UiStore();
  for (const t of inputs) s.pushToast(t, 0);
  return <ToastStack from={s} />;
}

function failedCleanup(path: string): ActionRecord {
  return {
    id: "r1", ts: 0, trigger: "manual", ruleId: null, freedBytes: 0, undoneAt: null, logPath: null, findings: [],
    items: [{
      id: "x", name: "x", category: "artifacts", tier: "regenerable", path, sizeBytes: 1, outcome: "failed",
      freedBytes: 0, destination: null, message: `could not move ${path}: permission denied`, trashed: [],
    }],
  } as unknown as ActionRecord;
}

// Where a name is drawn, and the element its shown form must be found in.
const PLACES: [string, (name: string) => ReactNode, string][] = [
  ["the crumbs of a project zoom", (name) => <SlideCrumbs zoom={{ category: "artifacts", project: `/home/me/code/${name}/` }} from={new UiStore()} />, ".crumbs-here bdi"],
  ["a cell tip's reason", (name) => <CellTip at={{ x: 0, y: 0 }} f={finding({ reason: `clean, merged into ${name}` })} selected={false} keyboard={false} mbps={100} />, ".tip-reason"],
  ["a cell tip's name", (name) => <CellTip at={{ x: 0, y: 0 }} f={finding({ details: { branch: name } })} selected={false} keyboard={false} mbps={100} />, ".tip-name bdi"],
  ["a group tip", (name) => <GroupTip at={{ x: 0, y: 0 }} name={name} safe={[]} allSelected={false} zoomable />, ".tip-name bdi"],
  ["a row's reason, in and out of code", (name) => <div className="reason"><CodeText text={`merged into \`${name}\`, ${name}`} /></div>, ".reason"],
  ["a toast title naming an item", (name) => toasts({ tone: "info", title: `Selected ${name}` }), ".toast .t"],
  ["a cleanup toast's CLI message", (name) => toasts(reclaimToast(failedCleanup(`/home/me/code/${name}`)).toast), ".toast .b"],
  ["an undo toast's problems", (name) => toasts(undoToast({ restored: 0, restoredIds: [], restoredBytes: 0, problems: [`/home/me/${name} is no longer in the Trash`] })), ".toast .b"],
  ["a toast with the scan's error", (name) => toasts({ tone: "problem", title: "The scan didn't finish", body: `cannot read /home/me/${name}` }), ".toast .b"],
];

describe("direction controls in names are shown, not obeyed", () => {
  it.each(PLACES)("in %s", (_, draw, where) => {
    for (const code of CONTROLS) {
      const name = `rtl${String.fromCharCode(code)}gpj.exe`;
      const shown = `rtl\\u${code.toString(16)}gpj.exe`;
      const el = mount(draw(name));
      expect(controlNodes(el), name).toEqual([]);
      expect(el.querySelector(where)?.textContent, where).toContain(shown);
      unmount();
      host?.remove();
    }
  });
});
