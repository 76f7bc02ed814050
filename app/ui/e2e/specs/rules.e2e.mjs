// The rules view on the example machine, in chromium.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("rules: edit, new, delete and Run now", async () => {
    const p = await open({});
    const { page } = p;
    await page.waitForSelector(".app");
    await page.keyboard.press("Control+6");
    const first = page.locator(".rule").first();
    await first.waitFor();
    assert.equal(await first.locator(".rule-state").textContent(), "Next run Sun 3:00 AM");
    assert.equal(await first.locator("select[aria-label=Day] option:checked").textContent(), "Sunday");

    await first.getByLabel("Day", { exact: true }).selectOption("daily");
    await first.getByLabel("Time", { exact: true }).selectOption("22:30");
    await first.getByLabel("Days idle").fill("2 weeks");
    await page.waitForFunction(() => document.querySelector("[aria-label='Days idle']")?.value === "2");
    assert.equal(await first.locator("select[aria-label=Day] option:checked").textContent(), "day");
    assert.equal(await first.locator("select[aria-label=Time] option:checked").textContent(), "22:30");

    await page.getByRole("button", { name: "New rule" }).click();
    await page.locator(".rule").nth(1).waitFor();
    const added = page.locator(".rule").nth(1);
    assert.equal(await added.getAttribute("class"), "rule is-off");
    assert.equal(await added.locator(".rule-state").textContent(), "Off");
    assert.equal(await added.locator(".rule-sentence").evaluate((el) => [...el.childNodes].map((n) => {
      if (n instanceof HTMLSelectElement) return n.selectedOptions[0]?.textContent ?? "";
      if (n instanceof HTMLInputElement) return n.value;
      return n.textContent;
    }).join("")),
      "Every Saturday at 10:00, clean build output of idle projects that are cheap to rebuild and idle at least 90 days.");
    mkdirSync(OUT, { recursive: true });
    await page.screenshot({ path: new URL("rules-dark.png", OUT).pathname, fullPage: true });

    await added.getByRole("button", { name: "Delete rule" }).click();
    await page.waitForFunction(() => document.querySelectorAll(".rule").length === 1);

    await first.getByRole("button", { name: "Run now" }).click();
    for (let i = 0; i < 40 && (await page.locator(".toast .t").count()) === 0; i += 1) await page.clock.runFor(500);
    assert.match(await page.locator(".toast .t").first().textContent(), /^The rule (freed \d|found nothing to clean)/);
    await p.assertClean();
    await page.close();
  });
}
