// The sidebar and its disk gauge on the example machine, in chromium.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);
const shot = (name) => { mkdirSync(OUT, { recursive: true }); return new URL(name, OUT).pathname; };

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("sidebar: counts, navigation, gauge and the example tag", async () => {
    const p = await open({});
    const { page } = p;
    await page.waitForSelector(".sidebar nav");
    const nav = page.getByRole("navigation", { name: "Sections" });
    const entries = await nav.locator("button").evaluateAll((bs) => bs.map((b) => [b.querySelector("span")?.textContent, b.querySelector(".count")?.textContent ?? null]));
    // Dormant findings of the example machine; images and runtimes count under caches.
    assert.deepEqual(entries, [
      ["Overview", null], ["Worktrees", "16"], ["Projects", "30"], ["Models", "8"], ["Caches & tools", "33"],
      ["Rules", null], ["History", null], ["Settings", null],
    ]);
    assert.equal(await nav.locator("button[aria-current='page']").textContent(), "Overview");
    await nav.getByRole("button", { name: /^Projects/ }).click();
    assert.equal(await nav.locator("button[aria-current='page'] span").first().textContent(), "Projects");
    assert.equal(await page.locator(".page-head h1").textContent(), "Projects");
    assert.equal(await page.locator(".brand .tag").textContent(), "example");

    const meter = page.getByRole("meter", { name: "Disk used" });
    const now = Number(await meter.getAttribute("aria-valuenow"));
    assert.ok(now > 0 && now <= 100);
    const widths = await page.evaluate(() => {
      const px = (sel) => document.querySelector(sel)?.getBoundingClientRect();
      const bar = px(".gauge-bar"); const used = px(".gauge-used"); const free = px(".gauge-free");
      return { bar: bar.width, usedRight: used.right - bar.left, freeRight: free.right - bar.left };
    });
    // The safe part sits at the right end of the used part.
    assert.ok(Math.abs(widths.usedRight - widths.freeRight) < 1, JSON.stringify(widths));
    assert.match(await page.locator(".gauge-line").textContent(), /^\d.* of .* used\d.* safe to reclaim$/);
    assert.ok(await page.locator(".gauge-forecast").count() === 1);

    // The search button opens the palette through the window event.
    await page.evaluate(() => { window.__palette = 0; window.addEventListener("sorv:palette", () => { window.__palette += 1; }); });
    await page.getByRole("button", { name: "Search or select…" }).click();
    assert.equal(await page.evaluate(() => window.__palette), 1);
    await p.assertClean();
    await page.close();
  });

  test("sidebar: ?surge shows the fast-fill line instead of the forecast", async () => {
    for (const scheme of ["dark", "light"]) {
      const p = await open({ path: "/?surge", colorScheme: scheme, reducedMotion: "reduce" });
      await p.page.waitForSelector(".gauge .surge");
      assert.equal(await p.page.locator(".gauge .surge").textContent(), "Filling fast: full in ~14 min at 1.9 GB/min");
      assert.equal(await p.page.locator(".gauge-forecast").count(), 0);
      await p.page.locator(".sidebar").screenshot({ path: shot(`sidebar-surge-${scheme}.png`) });
      await p.assertClean();
      await p.page.close();
    }
  });

  test("sidebar: a volume reporting a total of 0 draws an empty gauge", async () => {
    const disk = { total: 0, free: 0, usedPercent: 0, ratePerDay: null, daysToFull: null, series: [] };
    const base = fakeApp().bootstrap();
    const p = await open({ shell: fakeApp({ bootstrap: () => ({ ...base, disk }), disk_status: () => disk }) });
    await p.page.waitForSelector(".gauge");
    assert.equal(await p.page.locator(".gauge-pct").textContent(), "0%");
    assert.equal(await p.page.locator(".gauge-used").evaluate((e) => e.style.width), "0%");
    assert.doesNotMatch(await p.page.locator(".gauge").textContent(), /NaN/);
    assert.equal(await p.page.locator(".nav .count").count(), 0);
    assert.equal(await p.page.locator(".brand .tag").count(), 0);
    await p.assertClean();
    await p.page.close();
  });
}
