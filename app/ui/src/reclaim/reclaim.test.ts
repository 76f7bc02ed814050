import { describe, expect, it } from "vitest";
import type { ActionItem, ActionRecord, Finding } from "../backend/model";
import { ExampleBackend } from "../example/backend";
import { UiStore, initialState } from "../store/store";
import { buildReclaimRequest, reclaimFindings } from "./reclaimFindings";
import { reclaimToast } from "./reportReclaim";
import { howLines, sheetSummary } from "./sheetSummary";
import { undoToast } from "./undoCleanup";

const GB = 1e9;
function f(id: string, over: Partial<Finding> = {}): Finding {
  return {
    id, category: "package_caches", kind: "npm", path: `/c/${id}`, size_bytes: GB, tier: "regenerable",
    status: "REMOVABLE", reason: "", last_activity: null, details: {}, cleanup: null, ...over,
  };
}
// `trashed`: into the home Trash, or into a plain folder named as the Trash.
function item(id: string, outcome: ActionItem["outcome"], trashed: boolean | "folder" = false, message = ""): ActionItem {
  const trash = trashed === "folder" ? "/tmp/trash" : "/home/u/.local/share/Trash/files";
  return {
    id, name: id, category: "package_caches", tier: "regenerable", path: `/c/${id}`, sizeBytes: GB, outcome,
    freedBytes: outcome === "done" ? GB : 0, destination: null, message,
    trashed: trashed ? [{ original: `/c/${id}`, location: `${trash}/${id}` }] : [],
  };
}
function record(items: ActionItem[]): ActionRecord {
  return {
    id: "rec1", ts: 1, trigger: "manual", ruleId: null, items, undoneAt: null, logPath: null, findings: [],
    freedBytes: items.reduce((s, i) => s + i.freedBytes, 0),
  };
}

describe("buildReclaimRequest", () => {
  it("sends only selectable findings, scopes in order of first occurrence", () => {
    const built = buildReclaimRequest([
      f("wt", { category: "worktrees", kind: "worktree" }),
      f("review", { status: "REVIEW" }),
      f("art", { category: "artifacts", tier: "regenerable_expensive" }),
      f("npm"),
      f("rev-tier", { tier: "review" }),
    ]);
    expect(built?.req).toEqual({ ids: ["wt", "art", "npm"], scopes: ["worktrees", "artifacts", "caches"], includeExpensive: true, stripArtifacts: false });
  });
  it("strips a worktree by its path, whatever its status", () => {
    const wt = f("wt", { category: "worktrees", kind: "worktree", status: "REVIEW", path: "/w/a" });
    expect(buildReclaimRequest([wt], true)?.req).toEqual({ ids: ["/w/a"], scopes: ["worktrees"], includeExpensive: true, stripArtifacts: true });
  });
  it("gives nothing when nothing selectable is left", () => {
    expect(buildReclaimRequest([f("x", { status: "ACTIVE" })])).toBeNull();
  });
});

describe("reclaimFindings", () => {
  it("leaves a no-longer-selectable finding selected after the reply", async () => {
    const api = new ExampleBackend({ sleep: async () => undefined });
    const boot = await api.bootstrap();
    const s = new UiStore({ ...initialState(), api, ready: true, bundle: boot.lastScan });
    const all = boot.lastScan!.report.findings;
    const two = all.filter((x) => x.status === "REMOVABLE" && x.tier === "regenerable").slice(0, 2);
    const stale = { ...all.find((x) => x.status === "REMOVABLE" && x.tier === "regenerable" && !two.includes(x))!, status: "REVIEW" as const };
    s.setSelection([...two, stale].map((x) => x.id), true);
    await reclaimFindings([...two, stale], {}, s);
    expect([...s.get().selection]).toEqual([stale.id]);
    expect(s.get().job).toBeNull();
    expect(s.get().toasts.at(-1)?.title).toMatch(/^Reclaimed /);
  });
  it("is a silent no-op while busy", async () => {
    const api = new ExampleBackend({ sleep: async () => undefined });
    const s = new UiStore({ ...initialState(), api, busy: "scan" });
    await reclaimFindings([f("a")], {}, s);
    expect([s.get().job, s.get().toasts.length]).toEqual([null, 0]);
  });
});

describe("reclaimToast", () => {
  it.each([
    {
      name: "two trashed, one tool-cleaned, one skipped",
      items: [item("a", "done", true), item("b", "done", true), item("c", "done"), item("d", "skipped")],
      want: { tone: "done", title: "Reclaimed 3.0 GB", undo: true, ms: 15000,
        body: "2 items went to the Trash and Undo puts them back; 1 was cleaned with its tool's own command. 1 item skipped because it changed since the scan" },
    },
    {
      name: "nothing done, two failed",
      items: [item("a", "failed", false, "permission denied"), item("b", "failed", false, "busy")],
      want: { tone: "problem", title: "Nothing was reclaimed", undo: false, ms: 9000, body: "2 items failed: permission denied" },
    },
    {
      name: "one trashed and one tool-cleaned",
      items: [item("a", "done", true), item("b", "done"), item("c", "done")],
      want: { tone: "done", title: "Reclaimed 3.0 GB", undo: true, ms: 15000,
        body: "1 item went to the Trash and Undo puts it back; 2 were cleaned with their tool's own command." },
    },
    {
      name: "trashed into a plain folder: no Undo to promise",
      items: [item("a", "done", "folder"), item("b", "done")],
      want: { tone: "done", title: "Reclaimed 2.0 GB", undo: false, ms: 9000,
        body: "1 item went to the Trash; 1 was cleaned with its tool's own command." },
    },
    {
      name: "only into a plain folder",
      items: [item("a", "done", "folder")],
      want: { tone: "done", title: "Reclaimed 1.0 GB", undo: false, ms: 9000, body: "Moved to the Trash." },
    },
    {
      name: "only tool-cleaned, three skipped",
      items: [item("a", "done"), item("b", "skipped"), item("c", "skipped"), item("d", "skipped")],
      want: { tone: "done", title: "Reclaimed 1.0 GB", undo: false, ms: 9000,
        body: "Cleaned with each tool's own command. 3 items skipped because they changed since the scan" },
    },
  ])("$name", ({ items, want }) => {
    const { toast, ms } = reclaimToast(record(items));
    expect({ tone: toast.tone, title: toast.title, body: toast.body, undo: toast.undoId === "rec1", ms }).toEqual({
      tone: want.tone, title: want.title, body: want.body, undo: want.undo, ms: want.ms,
    });
  });
});

describe("undoToast", () => {
  it.each([
    [{ restored: 2, restoredIds: [], restoredBytes: 3 * GB, problems: [] }, "done", "Put back 2 items", "3.0 GB restored from the Trash."],
    [{ restored: 0, restoredIds: [], restoredBytes: 0, problems: ["/a: gone", "/b: gone", "/c: gone"] }, "problem", "Nothing was put back", "/a: gone · /b: gone"],
    [{ restored: 0, restoredIds: [], restoredBytes: 0, problems: [], alreadyBack: 2 }, "done", "Already back in place", "2 items had been put back already."],
    [{ restored: 1, restoredIds: [], restoredBytes: GB, problems: [], alreadyBack: 1 }, "done", "Put back 1 item", "1.0 GB restored from the Trash."],
  ] as const)("%#", (r, tone, title, body) => {
    expect(undoToast({ ...r, restoredIds: [], problems: [...r.problems] })).toEqual({ tone, title, body });
  });
});

describe("sheet texts", () => {
  it("speaks of one item in the singular", () => {
    const s = sheetSummary([f("t", { cleanup: { action: "trash", paths: ["/c/t"] } }), f("c", { cleanup: { action: "command", command: ["npm", "cache", "clean"] } })]);
    expect(howLines(s, 100).map((l) => l.text)).toEqual([
      "1 item goes to the Trash. Undo in History puts it back.",
      "1 cache cleaned with its tool's own command. No Undo; it refills on next use.",
    ]);
  });
  it("groups by category largest first and counts downloads of costly items only", () => {
    const s = sheetSummary([
      f("a", { category: "worktrees", kind: "worktree", size_bytes: 1 }),
      f("b", { category: "worktrees", kind: "worktree", size_bytes: 1 }),
      f("m", { category: "ai_models", size_bytes: 5, tier: "regenerable_expensive", details: { redownload_bytes: 4.5 * GB } }),
      f("n", { size_bytes: 5, details: { redownload_bytes: 9 * GB } }),
    ]);
    expect(s.groups.map((g) => [g.label, g.count])).toEqual([["AI models", 1], ["Package caches", 1], ["Agent worktrees", 2]]);
    expect(howLines(s, 100).map((l) => l.text)).toEqual([
      "2 items go to the Trash. Undo in History puts them back.",
      "2 dormant worktrees removed with git; the branches stay.",
      "About 4.5 GB will download again when used (~6 min at 100 Mbit/s).",
    ]);
  });
});
