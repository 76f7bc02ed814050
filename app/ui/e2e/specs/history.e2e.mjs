// The history view, its charts and the year-in-review card, in chromium.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { FIXED_TIME, fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);
const shot = (page, name, options = {}) => {
  mkdirSync(OUT, { recursive: true });
  return page.screenshot({ path: new URL(name, OUT).pathname, ...options });
};

const NOW = Math.floor(FIXED_TIME / 1000);

async function openHistory(open, options) {
  const p = await open(options);
  await p.page.waitForSelector(".app");
  await p.page.keyboard.press("Control+7");
  await p.page.waitForSelector(".history-page .act-row");
  return p;
}

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("history on the example machine: head, bars, titles and the charts", async () => {
    const p = await openHistory(open, {});
    const { page } = p;
    assert.equal(
      await page.locator(".history-page .page-head p").textContent(),
      "47.2 GB reclaimed across 4 cleanups. Anything that went to the Trash can be put back from here, as long as the Trash hasn't been emptied.",
    );
    const titles = await page.locator(".act-row .what b").allTextContents();
    assert.deepEqual(titles, ["Claude Code tidied 3 items", "Rule: caches", "Reclaimed by hand", "Reclaimed by hand"]);
    assert.equal(await page.locator(".act-row").nth(1).locator(".state").textContent(), "no Trash to undo");
    assert.equal(await page.locator(".act-row").nth(0).getByRole("button", { name: "Undo" }).count(), 1);
    const totals = await page.locator(".weekly-chart .bar-total").allTextContents();
    assert.deepEqual(totals, ["24.0GB", "11.2GB", "12.0GB"]);
    const labels = await page.locator(".weekly-chart text.axis:not(.bar-total)").allTextContents();
    assert.deepEqual(labels, ["-7w", "-6w", "-5w", "-4w", "-3w", "-2w", "-1w", "this wk"]);
    assert.equal(await page.locator("#usedFill").count(), 1);
    assert.deepEqual(await page.locator(".disk-chart text.axis").allTextContents(),
      ["25%", "50%", "75%", "100%", "30 days ago", "next 7 days"]);
    assert.equal(await page.locator(".disk-chart .cleanup-mark").count(), 4);
    assert.equal(await page.locator(".dormant-chart .scan-column").count(), 10);
    await shot(page, "history-dark.png");
    await page.locator(".main").evaluate((el) => { el.scrollTop = el.scrollHeight; });
    await shot(page, "history-activity.png");
    await p.assertClean();
    await page.close();
  });

  test("Undo of a terminal cleanup puts it back and the row follows", async () => {
    const terminal = (undoneAt) => ({
      id: "ext:1", ts: NOW - 7200, trigger: "external", ruleId: null, freedBytes: 2_400_000_000, undoneAt,
      logPath: "/home/me/.local/state/sorvane/actions.log", findings: [],
      items: [{
        id: "a", name: "node_modules", category: "artifacts", tier: "regenerable_expensive", path: "/home/me/code/web/node_modules",
        sizeBytes: 2_400_000_000, outcome: "done", freedBytes: 2_400_000_000, destination: "Trash", message: "",
        trashed: [{ original: "/home/me/code/web/node_modules", location: "/home/me/.local/share/Trash/files/node_modules" }],
      }],
    });
    let record = terminal(null);
    const p = await openHistory(open, {
      shell: fakeApp({
        list_actions: () => ({ records: [record], olderNotRead: false }),
        scan_history: () => [],
        undo: () => {
          record = terminal(NOW);
          return { restored: 1, restoredIds: ["a"], restoredBytes: 2_400_000_000, problems: [] };
        },
      }),
    });
    const { page } = p;
    assert.equal(await page.locator(".act-row .what b").textContent(), "Terminal (sorvane clean)");
    assert.equal(await page.locator(".act-row .what .muted").textContent(), " · 1 item");
    await page.getByRole("button", { name: "Undo" }).click();
    await page.waitForSelector(".toast >> text=Put back 1 item");
    assert.deepEqual(p.calls.filter((c) => c.cmd === "undo").map((c) => c.args), [{ id: "ext:1" }]);
    await p.emit("sorv://actions", null);
    await page.waitForSelector(".act-row.is-undone");
    assert.equal(await page.locator(".act-row .state").textContent(), "put back just now");
    assert.match(await page.locator(".history-page .page-head p").textContent(), /^0 B reclaimed across 1 cleanup\. /);
    assert.equal(await page.locator(".disk-chart").textContent(), "Disk usedSampled every 10 minutes while sorvane runs.A chart appears after a few samples.");
    await p.assertClean();
    await page.close();
  });

  test("the year-in-review card is drawn, saved as a 1200 x 630 PNG and copied", async () => {
    await shared.browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: shared.server.url });
    const p = await openHistory(open, { colorScheme: "light" });
    const { page } = p;
    await page.getByRole("button", { name: "Year in review" }).click();
    const dialog = page.getByRole("dialog", { name: "2025 in review" });
    await dialog.waitFor();
    const save = dialog.getByRole("button", { name: "Save…" });
    await page.waitForFunction(() => !document.querySelector(".modal-foot .btn-primary")?.disabled);
    assert.equal(await dialog.locator(".note").textContent(), "Only totals and categories, never paths or project names.");
    await shot(page, "year-card-light.png");
    const card = await dialog.locator("canvas").screenshot();
    assert.ok(card.length > 0);

    const download = page.waitForEvent("download");
    await save.click();
    const file = await download;
    assert.equal(file.suggestedFilename(), "sorvane-2025-in-review.png");
    const png = readFileSync(await file.path());
    assert.deepEqual([...png.subarray(1, 4)].map((c) => String.fromCharCode(c)).join(""), "PNG");
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1200, 630]);
    await page.waitForSelector(".toast >> text=Saved the card");
    mkdirSync(OUT, { recursive: true });
    await file.saveAs(new URL("year-card.png", OUT).pathname);

    await dialog.getByRole("button", { name: "Copy image" }).click();
    await page.waitForSelector(".toast >> text=Copied the card");
    const copied = await page.evaluate(async () => {
      const [entry] = await navigator.clipboard.read();
      const blob = await entry.getType("image/png");
      const head = new Uint8Array(await blob.slice(16, 24).arrayBuffer());
      return [...head];
    });
    assert.deepEqual(copied, [0, 0, 4, 176, 0, 0, 2, 118]);

    // Escape closes the card and goes no further: the view stays.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.locator(".history-page").count(), 1);
    await p.assertClean();
    await page.close();
  });
}
