// The overview on the example machine: figures, the slide's gestures and
// keys, the reclaim sheet through to Undo, the dock's two faces, Quick look,
// reduced motion, the light theme and a narrow window.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);
mkdirSync(OUT, { recursive: true });
const shot = (page, name) => page.screenshot({ path: new URL(`${name}.png`, OUT).pathname });

async function ready(page) {
  await page.waitForSelector(".overview .slide .cell");
}

/** Centre of the largest cell matching the selector, in page pixels. */
async function cellCentre(page, selector) {
  return page.evaluate((sel) => {
    let best = null;
    for (const el of document.querySelectorAll(sel)) {
      const r = el.querySelector(".cell-body").getBoundingClientRect();
      if (!best || r.width > best.width) best = { x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width, cls: el.getAttribute("class") };
    }
    return best;
  }, selector);
}

const selectedCount = (page) => page.locator(".cell.is-selected").count();

export default function (shared) {
  const open = (options = {}) => openPage(shared.browser, shared.server.url, options);

  test("overview: figures of the example machine", async () => {
    const p = await open();
    await ready(p.page);
    const hero = await p.page.locator(".hero-number").getAttribute("aria-label");
    assert.match(hero, /^\d+(\.\d)? GB safe to reclaim now$/);
    assert.match(await p.page.locator(".overview-head .meta").textContent(), /^scanned .+ · ~ \+ machine-wide caches · 97 items$/);
    assert.match(await p.page.locator(".hero-sentence").textContent(), /projects untouched for 30\+ days are holding .+ dormant worktrees hold .+\.$/);
    assert.equal(await p.page.locator(".tier-row").count(), 3);
    const svgLabel = await p.page.locator(".slide svg[role=img]").getAttribute("aria-label");
    const cells = await p.page.locator(".cell").count();
    assert.equal(svgLabel, `${cells} items on the slide, sized by disk space and colored by safety tier`);
    await shot(p.page, "overview-dark");
    await p.assertClean();
    await p.page.close();
  });

  test("overview: click, group label, drag, Alt-drag, Ctrl+A and the Escape chain", async () => {
    const p = await open();
    const { page } = p;
    await ready(page);
    const c = await cellCentre(page, ".cell.is-pickable");
    await page.mouse.click(c.x, c.y);
    assert.equal(await selectedCount(page), 1);
    assert.equal(await page.locator(".dock .small").textContent(), "1 item selected");
    await page.mouse.click(c.x, c.y);
    assert.equal(await selectedCount(page), 0);

    // A group label takes the whole group's safe items, and gives them back.
    const label = page.locator(".group-label.is-clickable").first();
    await label.hover();
    assert.match(await page.locator(".tip").textContent(), /Click to select \d+ safe items? · /);
    await label.click();
    const group = await selectedCount(page);
    assert.ok(group > 0);
    await shot(page, "overview-group-selected");
    await label.click();
    assert.equal(await selectedCount(page), 0);

    // Drag across the whole field: every safe cell whose centre is inside.
    const box = await page.locator(".slide svg[role=img]").boundingBox();
    const pickable = await page.locator(".cell.is-pickable").count();
    await page.mouse.move(box.x + 2, box.y + 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.6, box.y + box.height * 0.6, { steps: 4 });
    await page.mouse.move(box.x + box.width - 2, box.y + box.height - 2, { steps: 4 });
    assert.match(await page.locator(".tip-drag").textContent(), new RegExp(`^Select ${pickable} items.+ · only items that are safe to reclaim$`));
    await shot(page, "overview-drag");
    await page.mouse.up();
    assert.equal(await selectedCount(page), pickable);

    // Alt-drag over the top-left quarter removes only what it marks.
    await page.keyboard.down("Alt");
    await page.mouse.move(box.x + 2, box.y + 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 6 });
    const marked = await page.locator(".cell.is-unmarked").count();
    await shot(page, "overview-alt-drag");
    await page.mouse.up();
    await page.keyboard.up("Alt");
    assert.ok(marked > 0 && marked < pickable);
    assert.equal(await selectedCount(page), pickable - marked);

    // Escape clears; Ctrl+A takes every safe item again.
    await page.mouse.move(5, 5);
    await page.keyboard.press("Escape");
    assert.equal(await selectedCount(page), 0);
    await page.keyboard.press("Control+a");
    assert.equal(await selectedCount(page), pickable);
    await shot(page, "overview-dock-selection");

    // Space opens Quick look of the hovered cell; Escape closes it, then zooms
    // out, then clears the selection.
    const big = await cellCentre(page, ".cell");
    await page.mouse.dblclick(big.x, big.y);
    assert.equal(await page.locator(".crumbs").count(), 1);
    const inner = await cellCentre(page, ".cell");
    await page.mouse.move(inner.x, inner.y);
    await page.keyboard.press("Space");
    await page.waitForSelector(".ql");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".ql").count(), 0);
    assert.equal(await page.locator(".crumbs").count(), 1);
    // Focus is back on the slide, whose open cell tooltip takes the next
    // Escape for itself.
    assert.ok(await page.evaluate(() => document.activeElement?.classList.contains("slide")));
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".slide .tip").count(), 0);
    assert.equal(await page.locator(".crumbs").count(), 1);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".crumbs").count(), 0);
    assert.ok(await selectedCount(page) > 0);
    await page.keyboard.press("Escape");
    assert.equal(await selectedCount(page), 0);
    await p.assertClean();
    await page.close();
  });

  test("overview: zoom into artifacts and a project, and back by the crumbs", async () => {
    const p = await open();
    const { page } = p;
    await ready(page);
    const label = page.locator(".group-label", { hasText: /^artifacts · / });
    await label.dblclick();
    await page.waitForSelector(".crumbs");
    assert.equal(await page.locator(".crumbs [aria-current=page]").textContent(), "Build artifacts");
    await page.waitForTimeout(1000);
    await shot(page, "overview-zoom-artifacts");
    const project = page.locator(".group-label.is-clickable").first();
    const name = (await project.textContent()).split(" · ")[0];
    await project.dblclick();
    assert.equal(await page.locator(".crumbs [aria-current=page]").textContent(), name);
    await page.waitForTimeout(1000);
    await shot(page, "overview-zoom-project");
    await page.locator(".crumbs button", { hasText: "Build artifacts" }).click();
    assert.equal(await page.locator(".crumbs [aria-current=page]").textContent(), "Build artifacts");
    await page.locator(".crumbs button", { hasText: "All" }).click();
    assert.equal(await page.locator(".crumbs").count(), 0);
    await page.waitForTimeout(1800);
    assert.equal(await page.locator(".ghost").count(), 0);
    await p.assertClean();
    await page.close();
  });

  test("overview: the keyboard walks the slide and says where it is", async () => {
    const p = await open();
    const { page } = p;
    await ready(page);
    const live = page.locator(".slide [aria-live]");
    await page.locator(".slide").focus();
    await page.keyboard.press("ArrowRight");
    const first = await live.textContent();
    assert.match(first, /^.+, [\d.]+ [KMGT]?B, (regenerable|expensive|review), (removable|review|orphan), idle .+, (selected|not selected|kept: .+)$/);
    await page.keyboard.press("Tab");
    assert.match(await live.textContent(), /^[A-Z][\w &]+, [\d.]+ [KMGT]?B\. .+/);
    await page.keyboard.press("Enter");
    assert.match(await live.textContent(), /^(Selected .+, [\d.]+ [KMGT]?B|.+ can't be selected: .+)$/);
    for (let i = 0; i < 30; i++) await page.keyboard.press("ArrowLeft");
    assert.match(await live.textContent(), /\. Nothing further left\.$/);
    await shot(page, "overview-keyboard");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".slide .tip").count(), 0);
    await page.keyboard.press("+");
    assert.match(await live.textContent(), /^Zoomed into /);
    await page.keyboard.press("-");
    assert.equal(await page.locator(".crumbs").count(), 0);
    await p.assertClean();
    await page.close();
  });

  test("overview: the sheet reclaims, the dock shows the job, the toast undoes", async () => {
    const p = await open();
    const { page } = p;
    await ready(page);
    await page.locator(".hero-cta .btn-primary").click();
    const sheet = page.locator(".reclaim-sheet");
    await sheet.waitFor();
    const title = await sheet.locator(".reclaim-title").textContent();
    assert.match(title, /^Free [\d.]+ GB$/);
    assert.match(await sheet.locator(".reclaim-how").textContent(), /go to the Trash\. Undo in History puts them back\./);
    await shot(page, "overview-sheet");
    await page.keyboard.press("Control+a");
    assert.equal(await selectedCount(page), 0, "the sheet keeps shortcuts from the window");
    const before = await page.locator(".cell").count();
    await sheet.locator(".btn-primary").click();
    await page.waitForSelector(".dock[role=status]");
    await page.waitForTimeout(900);
    await shot(page, "overview-reclaiming");
    await page.waitForSelector(".toast .t >> text=/^Reclaimed /", { timeout: 40000 });
    const after = await page.locator(".cell").count();
    assert.ok(after < before);
    await shot(page, "overview-reclaimed");
    await page.locator(".toast button", { hasText: "Undo" }).click();
    await page.waitForSelector(".toast .t >> text=/^Put back /");
    // The Trash moves come back; what a tool cleaned does not.
    await page.waitForFunction((n) => document.querySelectorAll(".cell").length > n, after);
    await p.assertClean();
    await page.close();
  });

  test("overview: a scan fills the job dock", async () => {
    const p = await open();
    const { page } = p;
    await ready(page);
    await page.locator(".overview-head button", { hasText: "Scan again" }).click();
    await page.waitForSelector(".dock[role=status] .detectors .det");
    assert.match(await page.locator(".dock[role=status] .small").textContent(), /^Read-only\. Nothing is changed\. \d+ of ~30 detectors done/);
    assert.equal(await page.locator(".dock button", { hasText: "Stop" }).count(), 1);
    await shot(page, "overview-scanning");
    await page.waitForSelector(".dock[role=status]", { state: "detached", timeout: 30000 });
    await p.assertClean();
    await page.close();
  });

  test("overview: Quick look on a folder and on a docker:// item", async () => {
    const p = await open();
    const { page } = p;
    await ready(page);
    const folder = await cellCentre(page, ".cell.is-pickable");
    await page.mouse.move(folder.x, folder.y);
    await page.keyboard.press("Space");
    await page.waitForSelector(".ql .ql-children");
    assert.equal(await page.locator(".ql button", { hasText: "Copy path" }).count(), 1);
    await shot(page, "quicklook-folder");
    await page.keyboard.press("Escape");
    // Open the docker image through the store's Quick look slot by id.
    await page.locator(".group-label", { hasText: /^docker · / }).dblclick();
    await page.waitForSelector(".crumbs");
    const ids = await page.evaluate(() => [...document.querySelectorAll(".cell")].length);
    assert.ok(ids > 0);
    let opened = false;
    for (let i = 0; i < ids && !opened; i++) {
      const c = await page.evaluate((k) => {
        const r = document.querySelectorAll(".cell .cell-body")[k].getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }, i);
      await page.mouse.dblclick(c.x, c.y);
      await page.waitForSelector(".ql");
      const path = await page.locator(".ql-path").textContent();
      if (path.startsWith("docker://")) opened = true;
      else await page.keyboard.press("Escape");
    }
    assert.ok(opened);
    assert.equal(await page.locator(".ql button", { hasText: "Copy path" }).count(), 0);
    assert.equal(await page.locator(".ql h3", { hasText: "Largest inside" }).count(), 0);
    await shot(page, "quicklook-docker");
    await p.assertClean();
    await page.close();
  });

  test("overview: reduced motion shows no sweep and jumps the hero number", async () => {
    const p = await open({ reducedMotion: "reduce" });
    const { page } = p;
    await ready(page);
    await page.locator(".overview-head button", { hasText: "Scan again" }).click();
    await page.waitForSelector(".slide.is-scanning");
    assert.equal(await page.locator(".sweep").evaluate((el) => getComputedStyle(el).display), "none");
    await page.waitForSelector(".slide.is-filling", { timeout: 15000 });
    // Read both in one go: the streamed figures move on between two reads.
    const [a, shown] = await page.locator(".hero-number").evaluate((el) => [el.getAttribute("aria-label"), el.textContent]);
    assert.equal(shown.replace(/(\d)([KMGT]?B)$/, "$1 $2"), a.replace(" safe to reclaim now", ""));
    await page.waitForSelector(".dock[role=status]", { state: "detached", timeout: 30000 });
    await p.assertClean();
    await page.close();
  });

  test("overview: light theme and a 1180 px window", async () => {
    const light = await open({ colorScheme: "light" });
    await ready(light.page);
    await light.page.keyboard.press("Control+a");
    await shot(light.page, "overview-light");
    await light.assertClean();
    await light.page.close();
    const narrow = await open({ viewport: { width: 1180, height: 900 } });
    await ready(narrow.page);
    const w = await narrow.page.locator(".slide").evaluate((el) => el.getBoundingClientRect().width);
    assert.ok(w <= 620, `slide ${w}px`);
    const cols = await narrow.page.locator(".overview").evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(" ").length);
    assert.equal(cols, 1);
    await shot(narrow.page, "overview-1180");
    await narrow.assertClean();
    await narrow.page.close();
  });
}
