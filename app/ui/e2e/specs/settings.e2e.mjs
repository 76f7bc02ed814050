// Settings on the example machine, and the Updates row in the application.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("settings: every row on the example machine, no Updates row", async () => {
    const p = await open({});
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    await page.keyboard.press("Control+,");
    await page.locator(".field-row").first().waitFor();
    const labels = await page.locator(".field-row > div:first-child > :first-child").allTextContents();
    assert.deepEqual(labels, [
      "Folders to scan", "Dormant after", "Connection speed", "Squash merges", "Disk alerts", "Background scans",
      "sorvane CLI", "Example data",
    ]);
    const speed = page.getByLabel("Custom speed in Mbit/s");
    await speed.fill("250 Mbps");
    await page.waitForFunction(() => document.querySelector("#settings-speed")?.value === "250");
    assert.match(await page.locator(".form").textContent(), /40 GB is ~21 min at 250 Mbit\/s\./);
    assert.equal(await page.getByRole("switch", { name: "Example data" }).getAttribute("aria-checked"), "true");
    assert.match(await page.locator(".settings-foot").textContent(), /^sorvane 0\.1\.3 · no telemetry/);
    mkdirSync(OUT, { recursive: true });
    await page.screenshot({ path: new URL("settings.png", OUT).pathname, fullPage: true });
    await p.assertClean();
    await page.close();
  });

  test("settings: the Updates row checks through the shell's updater", async () => {
    let update = null;
    const p = await open({
      shell: fakeApp({
        "plugin:updater|check": () => update,
        "plugin:updater|download_and_install": () => { throw "signature mismatch"; },
        "plugin:event|listen": () => null,
      }),
    });
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    await page.keyboard.press("Control+,");
    const check = page.getByRole("button", { name: "Check for updates" });
    await check.waitFor();
    assert.equal(await page.locator(".update-status").textContent(), "Version 0.1.6");
    await check.click();
    await page.locator(".update-status", { hasText: "Up to date" }).waitFor();
    await page.locator(".toast", { hasText: "sorvane is up to date" }).waitFor();

    update = { rid: 7, version: "0.1.7", body: "Faster scans." };
    await check.click();
    await page.locator(".update-status", { hasText: "0.1.7 available" }).waitFor();
    const offer = page.locator(".toast", { hasText: "sorvane 0.1.7 is available" });
    assert.equal(await offer.locator(".b").textContent(), "Faster scans.");
    await offer.getByRole("button", { name: "Install" }).click();
    await page.locator(".toast", { hasText: "The update didn't install" }).waitFor();
    assert.equal(await page.locator(".toast", { hasText: "Installing 0.1.7…" }).count(), 0);
    assert.ok(p.calls.some((c) => c.cmd === "plugin:updater|download_and_install" && c.args.rid === 7));
    await p.assertClean();
    await page.close();
  });

  test("settings: the quiet check runs 30 s after start-up in the application only", async () => {
    const p = await open({ shell: fakeApp({ "plugin:updater|check": () => ({ rid: 1, version: "0.1.9", body: "" }) }) });
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    await page.clock.runFor(29_000);
    assert.equal(p.calls.filter((c) => c.cmd === "plugin:updater|check").length, 0);
    await page.clock.runFor(1_500);
    await page.locator(".toast", { hasText: "sorvane 0.1.9 is available" }).waitFor();
    assert.equal(await page.locator(".toast .b").first().textContent(),
      "Signed and verified before it's installed. The app restarts once it's done.");
    await p.assertClean();
    await page.close();
  });
}
