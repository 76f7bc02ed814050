// The welcome screen of a first run, through a fake application.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("welcome: Check again finds the CLI, the first scan saves once and then scans", async () => {
    const base = fakeApp();
    let cli = null;
    const p = await open({
      shell: fakeApp({
        bootstrap: () => ({ ...base.bootstrap(), settings: { ...base.bootstrap().settings, onboarded: false } }),
        locate_cli: () => cli,
        save_settings: ({ settings }) => ({ ...settings, roots: settings.roots.map((r) => r.replace(/^~/, "/home/me")) }),
        scan: () => { throw "no scan in this test"; },
      }),
    });
    const { page } = p;
    await page.locator(".welcome").waitFor();
    assert.equal(await page.locator(".hero-slide").getAttribute("aria-hidden"), "true");
    assert.equal(await page.locator(".hero-slide [tabindex]").evaluateAll((els) => els.filter((e) => e.matches(":focus-visible, :focus")).length), 0);
    const start = page.getByRole("button", { name: "Start the first scan" });
    assert.equal(await start.isDisabled(), true);
    mkdirSync(OUT, { recursive: true });
    await page.clock.runFor(1500);
    await page.screenshot({ path: new URL("welcome-missing.png", OUT).pathname });

    // Tab never lands on the decorative slide.
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => !!document.activeElement?.closest(".hero-slide")), false);
    }

    cli = { path: "/usr/bin/sorvane", version: "0.4.1", progress: true, source: "path" };
    await page.getByRole("button", { name: "Check again" }).click();
    await page.locator(".step.is-ok .h", { hasText: "sorvane CLI 0.4.1 found" }).waitFor();
    await page.getByLabel("Folder to scan").fill("  ~/code  ");
    await page.screenshot({ path: new URL("welcome.png", OUT).pathname });
    await start.click();
    await page.locator(".welcome").waitFor({ state: "detached" });
    const saves = p.calls.filter((c) => c.cmd === "save_settings");
    assert.equal(saves.length, 1);
    assert.deepEqual(
      [saves[0].args.settings.onboarded, saves[0].args.settings.roots, saves[0].args.settings.scanProtected],
      [true, ["~/code"], false],
    );
    await page.locator(".toast", { hasText: "The scan didn't finish" }).waitFor();
    assert.ok(p.calls.findIndex((c) => c.cmd === "scan") > p.calls.findIndex((c) => c.cmd === "save_settings"));
    await p.assertClean();
    await page.close();
  });
}
