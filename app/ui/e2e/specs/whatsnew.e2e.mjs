// The what's-new panel after an update, and on the example machine.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("what's new: shown after an update, Got it hides it before the answer", async () => {
    let answer;
    const p = await open({
      shell: fakeApp({
        whats_new: () => "0.1.5",
        dismiss_whats_new: () => new Promise((_ok, no) => { answer = no; }),
      }),
    });
    const { page } = p;
    const panel = page.getByRole("status").filter({ hasText: "Updated to 0.1.6" });
    await panel.waitFor();
    assert.equal(await page.locator(".whats-new li").count(), 3);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Got it");
    mkdirSync(OUT, { recursive: true });
    await page.clock.runFor(500);
    await page.screenshot({ path: new URL("whatsnew.png", OUT).pathname });
    await page.keyboard.press("Enter");
    await page.locator(".whats-new").waitFor({ state: "detached" });
    // The panel goes before the call is answered, and the call reaches the
    // test through the browser's binding a moment later.
    for (let i = 0; i < 100 && !p.calls.some((c) => c.cmd === "dismiss_whats_new"); i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(p.calls.some((c) => c.cmd === "dismiss_whats_new"));
    await page.evaluate(() => undefined);
    answer?.("disk full");
    await p.assertClean();
    await page.close();
  });

  test("what's new: ?whatsnew on the example machine, without an entrance under reduced motion", async () => {
    const p = await open({ path: "/?whatsnew", reducedMotion: "reduce" });
    const { page } = p;
    await page.locator(".whats-new").waitFor();
    assert.equal(await page.locator("#whats-new-title").textContent(), "Updated to 0.1.3");
    assert.equal(await page.locator(".whats-new").evaluate((el) => getComputedStyle(el).animationName), "none");
    await p.assertClean();
    await page.close();

    const plain = await open({});
    await plain.page.waitForSelector(".app.platform-linux");
    await plain.page.clock.runFor(1000);
    assert.equal(await plain.page.locator(".whats-new").count(), 0);
    await plain.assertClean();
    await plain.page.close();
  });
}
