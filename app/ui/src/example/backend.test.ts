import { describe, expect, test } from "vitest";
import type { Finding } from "../backend/model";
import { ExampleBackend, newExamplePage } from "./backend";
import { ParkMiller } from "./random";

const T0 = Date.parse("2025-03-12T10:00:00Z");

function machine(now = T0) {
  const events: [string, unknown][] = [];
  const api = new ExampleBackend({ page: newExamplePage(T0), now: () => now, sleep: async () => {}, chance: () => 0.5, query: "", userAgent: "X11; Linux" });
  for (const name of ["sorv://progress", "sorv://scan", "sorv://busy", "sorv://actions", "sorv://disk"]) {
    api.on(name, (p) => events.push([name, p]));
  }
  return { api, events };
}

const byKind = (findings: Finding[], kind: string) => findings.filter((f) => f.kind === kind);

describe("the example machine", () => {
  test("one page builds one catalogue with exactly 134 draws, the same on every page", async () => {
    const page = newExamplePage(T0);
    expect(page.rng.draws).toBe(13);
    const api = new ExampleBackend({ page, now: () => T0, sleep: async () => {} });
    expect(page.rng.draws).toBe(134);
    const again = new ExampleBackend({ page: newExamplePage(T0), now: () => T0 });
    expect(await again.bootstrap()).toEqual(await api.bootstrap());
    expect((await api.bootstrap()).lastScan!.report.findings).toHaveLength(97);
  });

  test("the generator starts at its seed", () => {
    expect(new ParkMiller().next()).toBe((7 * 16807 - 1) / 2_147_483_646);
  });

  test("catalogue counts, order and summary", async () => {
    const { api } = machine();
    const { lastScan, disk, platform } = await api.bootstrap();
    const findings = lastScan!.report.findings;
    const counts = findings.reduce<Record<string, number>>((c, f) => ({ ...c, [f.category]: (c[f.category] ?? 0) + 1 }), {});
    expect(counts).toEqual({ worktrees: 22, artifacts: 34, ai_models: 8, xcode: 7, containers: 9, package_caches: 13, editors: 3, android: 1 });
    expect(findings[0]!.category).toBe("worktrees");
    expect(findings[56]!.kind).toBe("ollama-model");
    expect(new Set(findings.map((f) => f.id)).size).toBe(97);
    const removable = findings.filter((f) => f.status === "REMOVABLE").reduce((s, f) => s + f.size_bytes, 0);
    expect(lastScan!.report.summary.reclaimable_bytes).toBe(removable);
    expect(Object.keys(lastScan!.report.summary.by_tier)).toEqual(["regenerable", "regenerable_expensive", "review"]);
    expect(findings.filter((f) => f.status !== "ACTIVE")).toHaveLength(87);
    expect(disk!.series).toHaveLength(121);
    expect(disk!.series.at(-1)![1]).toBe(438e9);
    expect(platform).toBe("linux");
  });

  test("npm reclaim, then a scan without npm, then undo brings it back", async () => {
    const { api, events } = machine();
    const npm = byKind((await api.bootstrap()).lastScan!.report.findings, "npm-cache")[0]!;
    const rec = await api.reclaim({ ids: [npm.id], scopes: ["caches"], includeExpensive: false, stripArtifacts: false });
    expect(rec).toMatchObject({ freedBytes: 6.1e9, items: [{ destination: "command", message: "command succeeded", trashed: [] }] });
    expect(events.map(([n]) => n).slice(-4)).toEqual(["sorv://scan", "sorv://actions", "sorv://disk", "sorv://busy"]);

    const scan = await api.scan();
    expect(byKind(scan.report.findings, "npm-cache")).toEqual([]);
    const detectors = events.filter(([n, p]) => n === "sorv://progress" && (p as { event: string }).event === "detector").map(([, p]) => (p as { id: string }).id);
    expect(detectors).not.toContain("npm-cache");
    expect(detectors.slice(-2)).toEqual(["worktrees", "artifacts"]);

    // A command cleanup put nothing in the Trash; a Trash cleanup can come back.
    await expect(api.undo(rec.id)).rejects.toBe("nothing in this cleanup went to the Trash, so there is nothing to put back");
    const cargo = byKind(scan.report.findings, "cargo-registry")[0]!;
    const trashed = await api.reclaim({ ids: [cargo.id], scopes: ["caches"], includeExpensive: false, stripArtifacts: false });
    expect(trashed.items[0]!.trashed).toEqual([{ original: cargo.path, location: "/Users/me/.Trash/registry" }]);
    expect(await api.undo(trashed.id)).toMatchObject({ restored: 1, restoredBytes: 1.3e9, problems: [] });
    expect(byKind((await api.scan()).report.findings, "cargo-registry")).toHaveLength(1);
    await expect(api.undo(trashed.id)).rejects.toBe("already undone");
    await expect(api.undo("nope")).rejects.toBe("that cleanup isn't in the history any more");
  });

  test("stripping a worktree twice frees its build output once", async () => {
    const { api } = machine();
    const wt = (await api.bootstrap()).lastScan!.report.findings.find((f) => f.kind === "worktree" && f.status === "REMOVABLE")!;
    const output = wt.details["artifact_bytes"] as number;
    const req = { ids: [wt.path], scopes: ["worktrees" as const], includeExpensive: true, stripArtifacts: true };
    expect((await api.reclaim(req)).freedBytes).toBe(output);
    expect((await api.reclaim(req)).freedBytes).toBe(0);
    const after = (await api.bootstrap()).lastScan!.report.findings.find((f) => f.id === wt.id)!;
    expect(after.size_bytes).toBe(wt.size_bytes - output);
  });

  test("a second scan while one runs is refused with the busy text", async () => {
    const api = new ExampleBackend({ page: newExamplePage(T0), now: () => T0, sleep: () => new Promise((r) => setTimeout(r, 1)) });
    const first = api.scan();
    await expect(api.scan()).rejects.toBe("sorvane is busy (scan); try again when it finishes");
    await first;
  });

  test.each([
    ["Sunday 02:00", new Date(2025, 2, 16, 2, 0), new Date(2025, 2, 23, 3, 0)],
    ["Sunday 04:00", new Date(2025, 2, 16, 4, 0), new Date(2025, 2, 23, 3, 0)],
    ["Wednesday", new Date(2025, 2, 12, 10, 0), new Date(2025, 2, 16, 3, 0)],
    ["Saturday 23:59", new Date(2025, 2, 15, 23, 59), new Date(2025, 2, 16, 3, 0)],
  ])("the rule runs next on %s", async (_name, now, next) => {
    const { api } = machine(now.getTime());
    expect(await api.ruleSchedule()).toEqual({ "default-caches": next.getTime() / 1000 });
  });

  test("surge and what's new follow the query string", async () => {
    const api = new ExampleBackend({ page: newExamplePage(T0), query: "?surge&whatsnew" });
    expect((await api.bootstrap()).surge).toEqual({ ratePerSec: 31e6, minutesToFull: 14, free: 26e9 });
    expect(await api.whatsNew()).toBe("0.1.2");
  });
});
