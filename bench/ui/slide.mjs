// The slide's cost in chromium on a generated machine: opening the overview
// (the slide's layout and first drawing) and a click on a cell until the next
// paint, as medians of interleaved runs over one or more built dists.
//
//   node bench/ui/slide.mjs [--runs 5] [--sizes 2000,20000] DIST [DIST...]
//
// Each DIST is an app/ui/dist folder (for instance one built before a change
// and one after); the page runs on a fake desktop bridge whose last scan holds
// the generated findings, so no backend and no example data are involved.
import { createRequire } from "node:module";
import { resolve } from "node:path";

const ui = resolve(import.meta.dirname, "..", "..", "app", "ui");
const require = createRequire(resolve(ui, "package.json"));
require.resolve("playwright-core");
const { fakeApp, launch, openPage, serveDist } = await import(resolve(ui, "e2e", "kit.mjs"));
const { generatedScan } = await import("./scan.mjs");

const args = process.argv.slice(2);
let runs = 5;
let sizes = [2000, 20000];
const dists = [];
for (let i = 0; i < args.length; i += 1) {
  if (args[i] === "--runs") runs = Number(args[++i]);
  else if (args[i] === "--sizes") sizes = args[++i].split(",").map(Number);
  else dists.push(resolve(args[i]));
}
if (dists.length === 0) dists.push(resolve(ui, "dist"));

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

/** Time from an action in the page to the paint that follows it. */
const NEXT_PAINT = `(act) => new Promise((done) => {
  const t0 = performance.now();
  act();
  requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
})`;

/** Time from an action to the first paint that shows the slide's cells (a
 *  slide may draw its field first and its cells a frame later). */
const CELLS_PAINT = `(act) => new Promise((done) => {
  const t0 = performance.now();
  act();
  const frame = () => requestAnimationFrame(() => setTimeout(() => {
    if (document.querySelector(".overview .slide .cell")) done(performance.now() - t0);
    else frame();
  }, 0));
  frame();
})`;

/** Chromium's own counters of script, style and layout time, in ms. */
async function metrics(cdp) {
  const { metrics: m } = await cdp.send("Performance.getMetrics");
  const get = (name) => 1000 * (m.find((x) => x.name === name)?.value ?? 0);
  return { script: get("ScriptDuration"), style: get("RecalcStyleDuration"), layout: get("LayoutDuration") };
}

async function once(browser, url, scan) {
  const base = fakeApp().bootstrap();
  const p = await openPage(browser, url, { shell: fakeApp({ bootstrap: () => ({ ...base, lastScan: scan }) }), clock: false });
  const { page } = p;
  await page.waitForSelector(".overview .slide");
  await page.waitForTimeout(300);
  // The overview again from another view: the slide is laid out and drawn anew.
  await page.getByRole("button", { name: /^Settings/ }).click();
  await page.waitForSelector(".overview", { state: "detached" });
  await page.waitForTimeout(200);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const before = await metrics(cdp);
  const open = await page.evaluate(`(${CELLS_PAINT})(() => [...document.querySelectorAll(".nav button")].find((b) => /^Overview/.test(b.textContent)).click())`);
  const after = await metrics(cdp);
  const split = Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
  await page.waitForTimeout(400);
  const cells = await page.evaluate(() => Number(/^(\d+)/.exec(document.querySelector(".slide svg, .slide canvas")?.getAttribute("aria-label") ?? "")?.[1] ?? 0));
  // A click on the largest safe cell, through the real pointer path.
  const at = await page.evaluate(() => window.__slideBenchTarget?.() ?? null);
  let click = NaN;
  if (at) {
    await page.mouse.move(at.x, at.y);
    await page.waitForTimeout(200);
    click = await page.evaluate(`(${NEXT_PAINT})(() => {
      const el = document.elementFromPoint(${at.x}, ${at.y});
      const o = { bubbles: true, clientX: ${at.x}, clientY: ${at.y}, button: 0, pointerId: 1, isPrimary: true };
      el.dispatchEvent(new PointerEvent("pointerdown", o));
      el.dispatchEvent(new PointerEvent("pointerup", o));
      el.dispatchEvent(new MouseEvent("click", o));
    })`);
  }
  await page.close();
  return { open, click, cells, split };
}

const browser = await launch();
const servers = await Promise.all(dists.map((d) => serveDist(d)));
// Target finder: the largest selectable cell in page pixels.
await browser.context.addInitScript(() => {
  window.__slideBenchTarget = () => {
    let best = null;
    for (const el of document.querySelectorAll(".slide .cell.is-pickable .cell-body")) {
      const b = el.getBoundingClientRect();
      if (b.width > 0 && (!best || b.width > best.w)) best = { x: b.left + b.width / 2, y: b.top + b.height / 2, w: b.width };
    }
    return best;
  };
});
try {
  for (const n of sizes) {
    const scan = generatedScan(n);
    const got = dists.map(() => ({ open: [], click: [], cells: 0, split: [] }));
    for (let r = 0; r < runs; r += 1) {
      for (let d = 0; d < dists.length; d += 1) {
        const one = await once(browser, servers[d].url, scan);
        got[d].open.push(one.open);
        got[d].click.push(one.click);
        got[d].cells = one.cells;
        got[d].split.push(one.split);
      }
    }
    for (let d = 0; d < dists.length; d += 1) {
      const g = got[d];
      console.log(`${n} findings (${g.cells} cells) ${dists[d]}: open overview → cells painted ${median(g.open).toFixed(0)} ms, click → paint ${median(g.click).toFixed(0)} ms  [open ${g.open.map((x) => x.toFixed(0)).join(" ")}; click ${g.click.map((x) => x.toFixed(0)).join(" ")}]`);
      const part = (k) => median(g.split.map((x) => x[k])).toFixed(0);
      console.log(`    of the opening: script ${part("script")} ms, style ${part("style")} ms, layout ${part("layout")} ms`);
    }
  }
} finally {
  await browser.close();
  await Promise.all(servers.map((s) => s.close()));
}
