// The command palette on the example machine: the five examples and
// "review", Enter, the selection toast and Escape keeping the selection;
// and on a desktop app, words that don't name a setting never change one.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("palette: examples select on the example machine, Escape keeps the selection", async () => {
    const p = await open({});
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    await page.keyboard.press("Control+k");
    const field = page.getByRole("combobox", { name: "Search or describe items to select" });
    await field.waitFor();
    assert.equal(await field.evaluate((el) => el === document.activeElement), true);
    assert.deepEqual(await page.locator(".palette-section").allTextContents(), ["Try", "Actions", "Go to"]);
    assert.equal(await page.locator(".palette-item").count(), 5 + 4 + 8);
    mkdirSync(OUT, { recursive: true });
    await page.screenshot({ path: new URL("palette-empty.png", OUT).pathname });

    for (const [query, sub] of [
      ["docker images older than 60 days", /^Docker images · idle 60\+ days/],
      ["node_modules idle 90d", /^node_modules · idle 90\+ days/],
      ["models > 10 GB", /^ai models · over 10\.0 GB/],
      ["worktrees by cursor", /^agent worktrees · by Cursor/],
      ["cheap", /^everything · cheap to rebuild/],
    ]) {
      await field.fill(query);
      const first = page.locator(".palette-item").first();
      assert.match(await first.locator(".palette-sub").textContent(), sub, query);
      assert.match(await first.getAttribute("class"), /is-select/, query);
    }

    await field.fill("review");
    const first = page.locator(".palette-item").first();
    assert.match(await first.textContent(), /items? found, none safe to reclaim/);
    assert.match(await first.getAttribute("class"), /is-disabled/);

    await field.fill("worktrees by cursor");
    const title = await page.locator(".palette-item.is-current .palette-title").textContent();
    const [, picked] = /^Select (.*)$/.exec(title);
    await page.screenshot({ path: new URL("palette-select.png", OUT).pathname });
    await page.keyboard.press("Enter");
    await page.locator(".palette").waitFor({ state: "detached" });
    const toast = page.locator(".toast").filter({ hasText: `Selected ${picked}` });
    await toast.waitFor();
    assert.equal(await toast.locator(".b").textContent(), "Review them on the slide, then Reclaim from the dock.");
    const dock = page.locator('section.dock[aria-label="Selection"]');
    await dock.waitFor();

    // Escape closes the palette and goes no further: the selection stays.
    await page.evaluate(() => window.dispatchEvent(new Event("sorv:palette")));
    await field.waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute("role") === "combobox");
    await page.keyboard.press("Escape");
    await page.locator(".palette").waitFor({ state: "detached" });
    await page.clock.runFor(500);
    assert.equal(await dock.count(), 1);
    assert.ok((await dock.textContent()).includes(picked.split(" · ")[1]), await dock.textContent());
    await p.assertClean();
    await page.close();
  });

  test("palette: Enter on a word that names no setting changes none; naming one says what changed", async () => {
    const p = await open({
      shell: fakeApp({
        list_actions: () => ({ records: [], olderNotRead: false }),
        save_settings: ({ settings }) => settings,
      }),
    });
    const { page, calls } = p;
    await page.waitForSelector(".app.platform-linux");
    const field = page.getByRole("combobox", { name: "Search or describe items to select" });
    const saves = () => calls.filter((c) => c.cmd === "save_settings");

    // Nothing to undo: "undo" goes to History, "quit" to nothing at all.
    for (const word of ["undo", "quit"]) {
      await page.keyboard.press("Control+k");
      await field.waitFor();
      await field.fill(word);
      await page.keyboard.press("Enter");
      await page.keyboard.press("Escape");
      await page.locator(".palette").waitFor({ state: "detached" });
    }
    await page.clock.runFor(500);
    assert.deepEqual(saves(), []);
    assert.equal(await page.locator(".toast").count(), 0);

    await page.keyboard.press("Control+k");
    await field.waitFor();
    await field.fill("disk alerts");
    await page.keyboard.press("Enter");
    const toast = page.locator(".toast").filter({ hasText: "Disk alerts turned off" });
    await toast.waitFor();
    assert.equal(await toast.locator(".b").textContent(), "The switch is in Settings.");
    assert.deepEqual(saves().map((c) => [c.args.settings.alerts, c.args.settings.github]), [[false, true]]);
    await p.assertClean();
    await page.close();
  });
}
