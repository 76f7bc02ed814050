// The tray popover page (#popover, 380 by 580) in chromium: on the example
// machine for its looks, on a fake desktop application for what it asks of it.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);
const shot = (name) => { mkdirSync(OUT, { recursive: true }); return new URL(name, OUT).pathname; };
const VIEWPORT = { width: 380, height: 580 };
const GB = 1e9;

const finding = (id, over) => ({
  id, category: "package_caches", kind: "npm-cache", path: `/home/me/${id}`, size_bytes: GB, tier: "regenerable",
  status: "REMOVABLE", reason: "", last_activity: null, details: {}, cleanup: null, ...over,
});

function lastScan() {
  const findings = [
    finding("cache", { size_bytes: 4 * GB }),
    finding("wt1", { category: "worktrees", kind: "worktree", path: "/home/me/wt/one", size_bytes: 3 * GB, details: { branch: "feat/one", idle_days: 40 } }),
    finding("wt2", { category: "worktrees", kind: "worktree", path: "/home/me/wt/two", size_bytes: 2 * GB, status: "REVIEW", tier: "review", reason: "1 uncommitted change", details: { branch: "fix/two", idle_days: 12 } }),
    finding("llama", { category: "ai_models", kind: "ollama-model", size_bytes: 40 * GB, tier: "regenerable_expensive", details: { name: "llama3.1:70b", idle_days: 52, redownload_bytes: 40 * GB } }),
  ];
  return {
    report: { schema_version: 1, tool_version: "0.1.6", scanned_roots: ["/home/me"], dormant_after_days: 30,
      summary: { reclaimable_bytes: 49 * GB, by_tier: {}, by_category: {} }, findings, stale_metadata: [] },
    agents: { "/home/me/wt/one": { agent: "claude-code", title: "Add export", sessions: 2, lastActive: null, source: "transcript" } },
    scannedAt: 1741773600, durationMs: 1200, warnings: [], cliVersion: "0.1.6",
  };
}

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, { viewport: VIEWPORT, path: "/#popover", ...options });

  test("popover: the example machine, dark and light", async () => {
    for (const scheme of ["dark", "light"]) {
      const p = await open({ colorScheme: scheme, reducedMotion: "reduce" });
      const { page } = p;
      await page.waitForSelector(".pop .ring");
      assert.equal(await page.locator(".sidebar").count(), 0);
      assert.equal(await page.locator(".toasts").count(), 0);
      assert.match(await page.locator(".ring").getAttribute("aria-label"), /^\d+% of the disk used$/);
      assert.equal(await page.locator(".reclaim-card .btn-primary").textContent(), "Reclaim…");
      assert.equal(await page.locator(".pop-section h4 span").allTextContents().then((t) => t.join("|")), "dormant worktrees|models");
      assert.equal(await page.locator(".pop-section").nth(0).locator(".pop-item").count(), 3);
      assert.equal(await page.locator(".pop-section").nth(1).locator(".pop-item").count(), 2);
      const box = await page.locator(".pop").boundingBox();
      assert.deepEqual([box.width, box.height], [380, 580]);
      await page.waitForSelector(".pop-last");
      await page.screenshot({ path: shot(`popover-${scheme}.png`) });
      await p.assertClean();
      await page.close();
    }
  });

  test("popover: links raise the main window on a view, Reclaim opens the sheet there, Quit quits", async () => {
    const base = fakeApp().bootstrap();
    const actions = [{
      id: "a1", ts: 1741770000, trigger: "manual", ruleId: null, freedBytes: 3 * GB, undoneAt: null, logPath: null, findings: [],
      items: [{ id: "x", name: "x", category: "package_caches", tier: "regenerable", path: "/x", sizeBytes: 3 * GB, outcome: "done",
        freedBytes: 3 * GB, destination: null, message: "", trashed: [{ original: "/x", location: "/home/me/.local/share/Trash/files/x" }] }],
    }];
    const disk = { total: 100 * GB, free: 14 * GB, usedPercent: 86, ratePerDay: 2e9, daysToFull: 7, series: [] };
    const p = await open({
      shell: fakeApp({
        bootstrap: () => ({
          ...base, lastScan: lastScan(), disk,
          settings: { ...base.settings, rules: [{ id: "r", enabled: true, scopes: ["caches"], includeExpensive: false, olderThanDays: 14, schedule: { every: "weekly", weekday: 0, hour: 3, minute: 0 }, lastRun: null }] },
        }),
        list_actions: () => ({ records: actions, olderNotRead: false }),
        undo: () => ({ restored: 1, restoredIds: ["x"], restoredBytes: 3 * GB, problems: [] }),
      }),
    });
    const { page, calls } = p;
    await page.waitForSelector(".pop-last");
    assert.equal(await page.locator(".ring .used").getAttribute("class"), "used is-high");
    assert.equal(await page.locator(".gauge-forecast").textContent(), "At this week's rate, full in about 7 days");
    assert.equal(await page.locator(".gauge-forecast").getAttribute("class"), "gauge-forecast is-soon");
    assert.equal(await page.locator(".reclaim-card .big").textContent(), "7.0 GB");
    assert.deepEqual(await page.locator(".pop-item .s").allTextContents(), [
      "Claude Code: Add export · idle 40d", "1 uncommitted change · idle 12d", "last used 52d ago · ~53 min to get back",
    ]);
    assert.equal(await page.locator(".pop-auto > div").first().textContent(), "Auto-clean: caches older than 14 days");
    assert.equal(await page.locator(".pop-last span").textContent(), "Reclaimed 3.0 GB");

    const asked = (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    await page.getByRole("button", { name: "all", exact: true }).click();
    await page.getByRole("button", { name: "library" }).click();
    await page.locator(".pop-head").getByRole("button", { name: "Open sorvane" }).click();
    await page.locator(".pop-foot").getByRole("button", { name: "Open sorvane" }).click();
    await page.getByRole("button", { name: "Reclaim…" }).click();
    await page.getByRole("button", { name: "Undo" }).click();
    await page.getByRole("button", { name: "Quit" }).click();
    // Calls reach the test through the browser's binding a moment after the click.
    for (let i = 0; i < 100 && asked("quit").length === 0; i++) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(asked("show_main"), [{ view: "worktrees" }, { view: "models" }, { view: null }, { view: "overview" }]);
    assert.equal(asked("open_reclaim").length, 1);
    assert.deepEqual(asked("undo"), [{ id: "a1" }]);
    assert.equal(asked("quit").length, 1);

    // A new history entry arrives with "sorv://actions".
    actions[0] = { ...actions[0], undoneAt: 1741773000 };
    await p.emit("sorv://actions", null);
    await page.waitForFunction(() => document.querySelector(".pop-last span")?.textContent === "Put back 3.0 GB");
    assert.equal(await page.locator(".pop-last .btn").count(), 0);
    await p.assertClean();
    await page.close();
  });
}
