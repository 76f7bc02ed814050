import { describe, expect, test } from "vitest";
import type { Finding } from "../backend/model";
import { ExampleBackend, newExamplePage } from "./backend";
import { reclaimToast } from "../reclaim/reportReclaim";
import { ParkMiller } from "./random";

const T0 = Date.parse("2025-03-12T10:00:00Z");

function machine(now = T0) {
  const events: [string, unknown][] = [];
  const api = new ExampleBackend({ page: newExamplePage(T0), now: () => now, sleep: async () => {}, chance: () => 0.5, query: "", userAgent: "X11; Linux" });
  for (const name of ["sorv://progress", "sorv://scan", "sorv://busy", "sorv://actions", "sorv://disk", "sorv://settings"]) {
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
    expect(trashed.items[0]!.trashed).toEqual([{ original: cargo.path, location: "/Users/me/.local/share/Trash/files/registry" }]);
    expect(await api.undo(trashed.id)).toMatchObject({ restored: 1, restoredBytes: 1.3e9, problems: [] });
    expect(byKind((await api.scan()).report.findings, "cargo-registry")).toHaveLength(1);
    await expect(api.undo(trashed.id)).rejects.toBe("already undone");
    await expect(api.undo("nope")).rejects.toBe("that cleanup isn't in the history any more");
  });

  test("a strip moves the worktree's build output to the Trash, with Undo, once", async () => {
    const { api } = machine();
    const wt = (await api.bootstrap()).lastScan!.report.findings.find((f) => f.kind === "worktree" && f.status === "REMOVABLE")!;
    const output = wt.details["artifact_bytes"] as number;
    const req = { ids: [wt.path], scopes: ["worktrees" as const], includeExpensive: true, stripArtifacts: true };
    const rec = await api.reclaim(req);
    expect(rec.freedBytes).toBe(output);
    expect(rec.items.map((it) => [it.id, it.destination, it.trashed])).toEqual(["node_modules", ".next"].map((name) => [
      `${name}:${wt.path}/${name}`, "Trash", [{ original: `${wt.path}/${name}`, location: `/Users/me/.local/share/Trash/files/${name}` }],
    ]));
    expect(reclaimToast(rec).toast).toMatchObject({ body: "Moved to the Trash; Undo puts it back.", undoId: rec.id });
    const stripped = (await api.bootstrap()).lastScan!.report.findings.find((f) => f.id === wt.id)!;
    expect([stripped.size_bytes, stripped.details["artifact_bytes"]]).toEqual([wt.size_bytes - output, 0]);
    const again = await api.reclaim(req);
    expect([again.freedBytes, again.items]).toEqual([0, []]);
    const rescanned = (await api.scan()).report.findings.find((f) => f.id === wt.id)!;
    expect([rescanned.size_bytes, rescanned.details["artifact_bytes"]]).toEqual([wt.size_bytes - output, 0]);

    expect(await api.undo(rec.id)).toMatchObject({ restored: 2, restoredBytes: output });
    const whole = (await api.bootstrap()).lastScan!.report.findings.find((f) => f.id === wt.id)!;
    expect([whole.size_bytes, whole.details["artifact_bytes"]]).toEqual([wt.size_bytes, output]);
    const after = (await api.scan()).report.findings.find((f) => f.id === wt.id)!;
    expect([after.size_bytes, after.details["artifact_bytes"]]).toEqual([wt.size_bytes, output]);
  });

  test("a second scan while one runs is refused with the busy text", async () => {
    const api = new ExampleBackend({ page: newExamplePage(T0), now: () => T0, sleep: () => new Promise((r) => setTimeout(r, 1)) });
    const first = api.scan();
    await expect(api.scan()).rejects.toBe("sorvane is busy (scan); try again when it finishes");
    await first;
  });

  const weekly = (weekday: number, hour: number, minute = 0) => ({ every: "weekly", weekday, hour, minute });
  test.each([
    ["Sunday 3:00 on a Sunday at 2:00", weekly(0, 3), new Date(2025, 2, 16, 2, 0), new Date(2025, 2, 16, 3, 0)],
    ["Sunday 3:00 at that very minute", weekly(0, 3), new Date(2025, 2, 16, 3, 0), new Date(2025, 2, 23, 3, 0)],
    ["Sunday 3:00 on a Wednesday", weekly(0, 3), new Date(2025, 2, 12, 10, 0), new Date(2025, 2, 16, 3, 0)],
    ["Sunday 3:00 on Saturday night", weekly(0, 3), new Date(2025, 2, 15, 23, 59), new Date(2025, 2, 16, 3, 0)],
    ["Tuesday 10:30 on a Wednesday", weekly(2, 10, 30), new Date(2025, 2, 12, 10, 0), new Date(2025, 2, 18, 10, 30)],
    ["a weekday of 7 as Sunday", weekly(7, 3), new Date(2025, 2, 12, 10, 0), new Date(2025, 2, 16, 3, 0)],
    ["daily 3:00 at 2:59", { every: "daily", weekday: 0, hour: 3, minute: 0 }, new Date(2025, 2, 12, 2, 59), new Date(2025, 2, 12, 3, 0)],
    ["daily 22:30 at 23:00", { every: "daily", weekday: 4, hour: 22, minute: 30 }, new Date(2025, 2, 12, 23, 0), new Date(2025, 2, 13, 22, 30)],
  ])("a rule for %s runs next at its own slot", async (_name, schedule, now, next) => {
    const { api } = machine(now.getTime());
    const settings = (await api.bootstrap()).settings!;
    const rule = { ...settings.rules[0]!, id: "mine", schedule };
    await api.saveSettings({ ...settings, rules: [settings.rules[0]!, rule] });
    expect((await api.ruleSchedule())["mine"]).toBe(next.getTime() / 1000);
  });

  test("Run now cleans what the rule covers, records the rule and stamps its last run", async () => {
    const { api, events } = machine();
    const { settings, lastScan } = await api.bootstrap();
    const findings = lastScan!.report.findings;
    const idle = (f: Finding) => f.details["idle_days"] as number;
    const kinds = (rec: { items: { id: string }[] }) => new Set(rec.items.map((it) => findings.find((f) => f.id === it.id)!.kind));

    // The default rule: machine-wide caches, cheap ones only, idle 14+ days.
    const caches = await api.runRule("default-caches");
    expect(caches).toMatchObject({ trigger: "rule", ruleId: "default-caches" });
    const want = findings.filter((f) => !["worktrees", "artifacts"].includes(f.category) && f.status === "REMOVABLE"
      && f.tier === "regenerable" && idle(f) >= 14);
    expect(caches.items.map((it) => it.id).sort()).toEqual(want.map((f) => f.id).sort());
    expect(kinds(caches)).toContain("xcode-devicesupport");
    expect(kinds(caches)).not.toContain("npm-cache");
    expect(caches.freedBytes).toBe(want.reduce((s, f) => s + f.size_bytes, 0));
    const stamped = events.filter(([n]) => n === "sorv://settings").map(([, p]) => (p as typeof settings)!.rules[0]!.lastRun);
    expect(stamped).toEqual([T0 / 1000]);

    // Edited to build output, costly tiers too, idle 400+ days.
    await api.saveSettings({ ...settings!, rules: [{ ...settings!.rules[0]!, scopes: ["artifacts"], includeExpensive: true, olderThanDays: 400 }] });
    const old = await api.runRule("default-caches");
    expect(old.items.map((it) => it.path).sort()).toEqual(findings
      .filter((f) => f.category === "artifacts" && idle(f) >= 400).map((f) => f.path).sort());
    expect(kinds(old)).toContain("node_modules");
    await expect(api.runRule("gone")).rejects.toBe("no such rule");
  });

  test("surge, what's new and a machine never scanned follow the query string", async () => {
    const api = new ExampleBackend({ page: newExamplePage(T0), query: "?surge&whatsnew" });
    expect((await api.bootstrap()).surge).toEqual({ ratePerSec: 31e6, minutesToFull: 14, free: 26e9 });
    expect(await api.whatsNew()).toBe("0.1.2");
    expect((await api.bootstrap()).lastScan).not.toBeNull();
    const fresh = new ExampleBackend({ page: newExamplePage(T0), query: "?noscan", sleep: async () => {}, chance: () => 0.5 });
    expect((await fresh.bootstrap()).lastScan).toBeNull();
    await fresh.scan();
    expect((await fresh.bootstrap()).lastScan!.report.findings).toHaveLength(97);
  });
});
