// The slide's looks and motion in chromium on the example machine: label
// sizes on screen, round focus rings, notes that leave with the pointer and
// keep clear of the dock, and a drawing that holds still while nobody uses it.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);
mkdirSync(OUT, { recursive: true });
const shot = (page, name, options = {}) => page.screenshot({ path: new URL(`${name}.png`, OUT).pathname, ...options });

async function ready(page) {
  await page.waitForSelector(".overview .slide .cell");
}

/** Centre of the largest cell matching the selector, in page pixels. */
async function cellCentre(page, selector) {
  return page.evaluate((sel) => {
    let best = null;
    for (const el of document.querySelectorAll(sel)) {
      const r = el.querySelector(".cell-body").getBoundingClientRect();
      if (!best || r.width > best.width) best = { x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width };
    }
    return best;
  }, selector);
}

/** A point of the field itself (no cell, no group label under it) within the
 *  slide, nearest to the wanted share of the drawing's width and height. */
async function fieldPoint(page, wantX, wantY) {
  return page.evaluate(([wx, wy]) => {
    const svg = document.querySelector(".overview .slide svg");
    const b = svg.getBoundingClientRect();
    const cx = b.left + b.width / 2, cy = b.top + b.height / 2, R = 0.46 * b.width;
    let best = null;
    for (let i = 0; i <= 40; i += 1) {
      for (let j = 0; j <= 40; j += 1) {
        const x = b.left + (i / 40) * b.width, y = b.top + (j / 40) * b.height;
        if (Math.hypot(x - cx, y - cy) > R) continue;
        const el = document.elementFromPoint(x, y);
        if (!el || !svg.contains(el) || el.closest(".cell, .group-label")) continue;
        const d = Math.hypot(x - (b.left + wx * b.width), y - (b.top + wy * b.height));
        if (!best || d < best.d) best = { x, y, d };
      }
    }
    return best;
  }, [wantX, wantY]);
}

/** The size in screen pixels of every label on the slide, and its text. */
function labelSizes(page) {
  return page.evaluate(() => {
    const svg = document.querySelector(".overview .slide svg");
    const scale = svg.getScreenCTM().a;
    return [...svg.querySelectorAll(".cell-label, .group-label")].map((el) => ({
      cls: el.getAttribute("class"), text: el.textContent, px: parseFloat(getComputedStyle(el).fontSize) * scale,
    }));
  });
}

/** Animations that would run for ever, as "name on element". */
function endlessAnimations(page) {
  return page.evaluate(() => document.getAnimations()
    .filter((a) => a.playState === "running" && a.effect?.getComputedTiming().endTime === Infinity)
    .map((a) => `${a.animationName ?? a.constructor.name} on ${a.effect?.target?.getAttribute?.("class") ?? a.effect?.target?.tagName}`));
}

/** Whether the membrane's morph runs: its outline moves. */
function membraneRuns(page) {
  return page.evaluate(async () => {
    const line = document.querySelector(".overview .slide .membrane-line");
    const d0 = line.getAttribute("d");
    await new Promise((ok) => setTimeout(ok, 400));
    return line.getAttribute("d") !== d0;
  });
}

/** A last scan of n safe findings of one category, sizes within a factor of
 *  two, so that every one is drawn. */
function largeScan(n) {
  const findings = Array.from({ length: n }, (_, i) => ({
    id: `f${i}`, category: i % 3 === 0 ? "package_caches" : "artifacts", kind: "node_modules",
    path: `/home/me/src/p${i}/node_modules`, size_bytes: 1e8 + ((i * 7919) % 100) * 1e6, tier: "regenerable",
    status: "REMOVABLE", reason: "", last_activity: null, details: { project: `/home/me/src/p${i}` }, cleanup: null,
  }));
  return {
    report: { schema_version: 1, tool_version: "0.1.6", scanned_roots: ["/home/me"], dormant_after_days: 30,
      summary: { reclaimable_bytes: 0, by_tier: {}, by_category: {} }, findings, stale_metadata: [] },
    agents: {}, scannedAt: 1741773600, durationMs: 1200, warnings: [], cliVersion: "0.1.6",
  };
}

export default function (shared) {
  const open = (options = {}) => openPage(shared.browser, shared.server.url, options);

  test("slide: labels read at 10 px or more, at the default window and just above the narrow one", async () => {
    for (const width of [1280, 1190]) {
      const p = await open({ viewport: { width, height: 840 }, reducedMotion: "reduce" });
      const { page } = p;
      await ready(page);
      const labels = await labelSizes(page);
      assert.ok(labels.some((l) => l.cls === "cell-label"), `no cell carries a label at ${width} px`);
      assert.ok(labels.some((l) => l.cls.startsWith("group-label")), `no group label at ${width} px`);
      const small = labels.filter((l) => l.px < 9.99);
      assert.deepEqual(small, [], `labels under 10 px at ${width} px`);
      await shot(page, `slide-labels-${width}`, { clip: await page.locator(".overview .slide").boundingBox() });
      await p.assertClean();
      await page.close();
    }
  });

  test("slide: keyboard focus keeps the slide's ring round, and every round control's", async () => {
    const p = await open({ reducedMotion: "reduce" });
    const { page } = p;
    await ready(page);
    // Under reduced motion every change still transitions for .01 ms; the
    // elements measured here change without one, so their focused look reads
    // at once.

    // An element without corners of its own gets the ring's 6 px.
    const plain = await page.evaluate(() => {
      const el = document.createElement("div");
      el.tabIndex = 0;
      el.style.transition = "none";
      document.body.append(el);
      el.focus();
      const got = [el.matches(":focus-visible"), getComputedStyle(el).borderTopLeftRadius];
      el.remove();
      return got;
    });
    assert.deepEqual(plain, [true, "6px"]);

    await page.locator(".overview .slide").evaluate((el) => { el.style.transition = "none"; });
    await page.locator(".overview .slide").focus();
    const slide = await page.locator(".overview .slide").evaluate((el) => [el.matches(":focus-visible"), getComputedStyle(el).borderTopLeftRadius]);
    assert.deepEqual(slide, [true, "50%"]);
    await shot(page, "slide-focus-ring");

    // Every control that is round at rest stays round under keyboard focus,
    // here and on a list of finding rows with their round details buttons.
    const squared = () => page.evaluate(() => {
      const out = [];
      for (const el of document.querySelectorAll("button, [tabindex], input, select, a[href]")) {
        const rest = getComputedStyle(el).borderTopLeftRadius;
        if (rest !== "50%" && parseFloat(rest) < 9) continue;
        el.style.transition = "none";
        el.focus();
        const now = getComputedStyle(el).borderTopLeftRadius;
        if (el.matches(":focus-visible") && now !== rest) out.push(`${el.className || el.tagName}: ${rest} -> ${now}`);
      }
      return out;
    });
    assert.deepEqual(await squared(), []);
    await page.locator(".nav button", { hasText: "Projects" }).focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector(".ql-btn");
    assert.deepEqual(await squared(), []);
    await p.assertClean();
    await page.close();
  });

  test("slide: a cell's tip and glow leave with the pointer, to the field or to a group label", async () => {
    const p = await open({ reducedMotion: "reduce" });
    const { page } = p;
    await ready(page);
    const hoverCount = () => page.locator(".overview .cell.is-hover").count();
    const cell = await cellCentre(page, ".overview .cell.is-pickable");

    await page.mouse.move(cell.x, cell.y);
    assert.equal(await page.locator(".overview .slide .tip").count(), 1);
    assert.equal(await hoverCount(), 1);
    const field = await fieldPoint(page, 0.5, 0.5);
    await page.mouse.move(field.x, field.y, { steps: 3 });
    assert.equal(await page.locator(".overview .slide .tip").count(), 0);
    assert.equal(await hoverCount(), 0);
    await shot(page, "slide-pointer-on-field");

    await page.mouse.move(cell.x, cell.y);
    assert.equal(await hoverCount(), 1);
    const label = await page.locator(".overview .group-label.is-clickable").first().boundingBox();
    await page.mouse.move(label.x + label.width / 2, label.y + label.height / 2, { steps: 3 });
    assert.equal(await hoverCount(), 0);
    assert.equal(await page.locator(".overview .slide .tip").count(), 1);
    assert.match(await page.locator(".overview .slide .tip").textContent(), /Click to select \d+ safe items? · /);
    await p.assertClean();
    await page.close();
  });

  test("slide: the drag's count tip stays clear of the dock", async () => {
    const p = await open({ viewport: { width: 1280, height: 700 }, reducedMotion: "reduce" });
    const { page } = p;
    await ready(page);
    // A selection brings the dock up over the slide's lower part.
    const cell = await cellCentre(page, ".overview .cell.is-pickable");
    await page.mouse.click(cell.x, cell.y);
    // Measure the dock where it rests, after its entrance.
    await page.waitForSelector(".dock");
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
    const dock = await page.locator(".dock").boundingBox();
    const slide = await page.locator(".overview .slide").boundingBox();
    assert.ok(dock.y < slide.y + slide.height, "the dock floats over the slide");

    const start = await fieldPoint(page, 0.2, 0.2);
    const end = { x: slide.x + slide.width / 2, y: dock.y - 16 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(end.x, end.y, { steps: 6 });
    const tip = await page.locator(".tip-drag").boundingBox();
    const under = await page.locator(".dock").boundingBox();
    await shot(page, "slide-drag-over-dock");
    await page.mouse.up();
    const overlap = tip.x < under.x + under.width && under.x < tip.x + tip.width && tip.y < under.y + under.height && under.y < tip.y + tip.height;
    assert.equal(overlap, false, `tip ${JSON.stringify(tip)} under the dock ${JSON.stringify(under)}`);
    await p.assertClean();
    await page.close();
  });

  test("slide: an idle overview animates nothing; the membrane moves only while the slide is used", async () => {
    const p = await open({ clock: false });
    const { page } = p;
    await ready(page);
    await page.mouse.move(5, 5);
    await page.waitForTimeout(2500);
    assert.deepEqual(await endlessAnimations(page), []);
    assert.equal(await membraneRuns(page), false, "the membrane morphs on an idle slide");

    // The pointer on the slide wakes the membrane...
    const field = await fieldPoint(page, 0.5, 0.9);
    await page.mouse.move(field.x, field.y);
    assert.equal(await membraneRuns(page), true, "the membrane stood still under the pointer");
    // ...a hidden window stops it and every CSS animation...
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute("data-hidden")), true);
    assert.equal(await membraneRuns(page), false, "the membrane morphs in a hidden window");
    await page.evaluate(() => {
      Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    });
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute("data-hidden")), false);
    // ...and leaving the slide stops it again.
    await page.mouse.move(5, 5);
    await page.waitForTimeout(100);
    assert.equal(await membraneRuns(page), false, "the membrane went on after the pointer left");

    // The keyboard ring runs a few rounds, never for ever.
    await page.locator(".overview .slide").focus();
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.locator(".kbd-ring").count(), 1);
    assert.deepEqual(await endlessAnimations(page), []);
    await p.assertClean();
    await page.close();
  });

  test("slide: a pointer or a focus resting on the slide holds the membrane; moving wakes it", async () => {
    const p = await open({ clock: false });
    const { page } = p;
    await ready(page);
    const still = () => page.waitForTimeout(2000);
    const runs = async () => (await membraneRuns(page)) ? "runs" : "holds";

    // Resting on the field, on a cell (its tip open) and in the main area
    // outside the slide.
    const field = await fieldPoint(page, 0.3, 0.75);
    const cell = await cellCentre(page, ".overview .slide .cell.is-pickable");
    for (const [name, at] of [["field", field], ["cell", cell]]) {
      await page.mouse.move(at.x - 12, at.y, { steps: 4 });
      await page.mouse.move(at.x, at.y, { steps: 4 });
      assert.equal(await runs(), "runs", `the membrane stood still under the pointer moving onto the ${name}`);
      await still();
      assert.equal(await runs(), "holds", `the membrane morphs under a pointer resting on the ${name}`);
      await page.mouse.move(at.x + 3, at.y + 2);
      assert.equal(await runs(), "runs", `the membrane stood still when the pointer moved on over the ${name}`);
    }
    await page.mouse.move(5, 5);

    // A resting focus, from the keyboard, holds it too; keys wake it.
    await page.locator(".overview .slide").focus();
    await page.keyboard.press("ArrowRight");
    assert.equal(await runs(), "runs", "the membrane stood still under the keys");
    await still();
    assert.equal(await runs(), "holds", "the membrane morphs under a resting focus");
    await page.keyboard.press("ArrowRight");
    assert.equal(await runs(), "runs", "the membrane stood still when a key came again");
    await p.assertClean();
    await page.close();
  });

  test("slide: under reduced motion the membrane holds still even under the pointer", async () => {
    const p = await open({ clock: false, reducedMotion: "reduce" });
    const { page } = p;
    await ready(page);
    const field = await fieldPoint(page, 0.5, 0.9);
    await page.mouse.move(field.x, field.y);
    assert.equal(await membraneRuns(page), false);
    await p.assertClean();
    await page.close();
  });

  test("slide: a large map painted on a canvas keeps the pointer, the keyboard and the spoken texts", async () => {
    const base = fakeApp().bootstrap();
    const p = await open({ reducedMotion: "reduce", shell: fakeApp({ bootstrap: () => ({ ...base, lastScan: largeScan(600) }) }) });
    const { page } = p;
    await page.waitForSelector(".overview .slide .cells-canvas");
    assert.equal(await page.locator(".overview .slide .cell").count(), 0);
    assert.equal(await page.locator(".overview .slide svg[role=img]").getAttribute("aria-label"), "600 items on the slide, sized by disk space and colored by safety tier");
    assert.match(await page.locator(".overview .slide").getAttribute("aria-label"), /^The slide: 600 items sized by disk space/);

    // The keyboard names the largest cell and puts its ring on it.
    await page.locator(".overview .slide").focus();
    const live = page.locator(".overview .slide [aria-live]");
    assert.match(await live.textContent(), /^p\d+\/node_modules, [\d.]+ MB, regenerable, removable, idle .+, not selected$/);
    const ring = await page.locator(".kbd-ring").boundingBox();
    const centre = { x: ring.x + ring.width / 2, y: ring.y + ring.height / 2 };
    await page.keyboard.press("Enter");
    assert.match(await live.textContent(), /^Selected p\d+\/node_modules, /);
    assert.equal(await page.locator(".dock .small").textContent(), "1 item selected");
    await shot(page, "slide-canvas-keyboard", { clip: await page.locator(".overview .slide").boundingBox() });

    // The pointer finds the same cell where it is drawn: its tip, then a
    // click takes it out of the selection again.
    await page.mouse.move(centre.x, centre.y);
    assert.match(await page.locator(".overview .slide .tip .tip-hint").textContent(), /^(Enter|Click) to deselect/);
    assert.equal(await page.locator(".overview .slide .cells-canvas").evaluate((el) => el.style.cursor), "pointer");
    await page.mouse.click(centre.x, centre.y);
    assert.equal(await page.locator(".dock").count(), 0);
    // Off every cell the tip goes.
    const field = await page.evaluate(() => {
      const b = document.querySelector(".overview .slide svg").getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height * 0.035 };
    });
    await page.mouse.move(field.x, field.y, { steps: 3 });
    assert.equal(await page.locator(".overview .slide .tip").count(), 0);

    // A drag over the whole field takes every cell.
    const box = await page.locator(".overview .slide svg[role=img]").boundingBox();
    await page.mouse.move(box.x + 2, box.y + 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 2, box.y + box.height - 2, { steps: 4 });
    assert.match(await page.locator(".tip-drag .tip-name").textContent(), /^Select 600 items$/);
    await page.mouse.up();
    assert.equal(await page.locator(".dock .small").textContent(), "600 items selected");
    await shot(page, "slide-canvas-selected", { clip: await page.locator(".overview .slide").boundingBox() });
    await p.assertClean();
    await page.close();
  });

  test("slide: the crumbs, the dock and Quick look enter with the component styles' timings", async () => {
    const p = await open();
    const { page } = p;
    await ready(page);
    const timing = (sel) => page.locator(sel).first().evaluate((el) => {
      const a = getComputedStyle(el);
      return `${a.animationName} ${a.animationDuration}`;
    });
    await page.locator(".group-label", { hasText: /^artifacts · / }).dblclick();
    assert.equal(await timing(".crumbs"), "dock-in 0.3s");
    const cell = await cellCentre(page, ".overview .cell.is-pickable");
    await page.mouse.click(cell.x, cell.y);
    assert.equal(await timing(".dock"), "dock-in 0.35s");
    await page.mouse.move(cell.x, cell.y);
    await page.keyboard.press("Space");
    await page.waitForSelector(".ql .ql-sec h3");
    assert.equal(await timing(".ql"), "ql-in 0.32s");
    assert.equal(await page.locator(".ql .ql-sec h3").first().evaluate((el) => getComputedStyle(el).fontSize), "10.5px");
    await p.assertClean();
    await page.close();
  });
}
