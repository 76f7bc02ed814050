// The palette under load and with hostile words, in chromium on the example
// machine.
import assert from "node:assert/strict";
import { openPage, test } from "../kit.mjs";

/** Keeps the page's main thread busy: back-to-back tasks of `ms` each, so
 *  frames come late, as on a loaded machine. */
function busyMainThread(ms) {
  const spin = () => {
    const end = performance.now() + ms;
    while (performance.now() < end) { /* busy */ }
    setTimeout(spin, 0);
  };
  setTimeout(spin, 0);
}

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("palette: keys typed right after Ctrl+K on a busy page all reach the field", async () => {
    const p = await open({ clock: false });
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    await page.evaluate(busyMainThread, 120);
    // Sent as one burst: the renderer gets every key before its next frame.
    await Promise.all([page.keyboard.press("Control+k"), page.keyboard.type("github")]);
    const field = page.getByRole("combobox", { name: "Search or describe items to select" });
    assert.equal(await field.inputValue(), "github");
    assert.match(await page.locator(".palette-item.is-current .palette-title").textContent(), /GitHub about squash merges/);
    await p.assertClean();
    await page.close();
  });
}
