// The slide's cost in chromium on a generated machine: opening the overview
// from another view until its cells are painted (the layout of the scan is
// packed already), a click on a cell until the next paint, and a zoom into
// the largest group (a new layout packed and drawn) until the next paint. Prints medians of
// interleaved runs over one or more built dists, as wall time and as the
// main thread's CPU time from chromium's trace (which a busy machine skews
// far less than wall time).
//
//   node bench/ui/slide.mjs [--runs 5] [--sizes 2000,20000] [DIST...]
//
// Each DIST is an app/ui/dist folder (for instance one built before a change
// and one after; app/ui/dist when none is given). The page runs on a fake
// desktop bridge whose last scan holds the generated findings.
import { readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const ui = resolve(import.meta.dirname, "..", "..", "app", "ui");
const { chromium } = createRequire(resolve(ui, "package.json"))("playwright-core");
const { CHROMIUM, fakeApp, openPage, serveDist } = await import(resolve(ui, "e2e", "kit.mjs"));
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

/** Time from an action to the first paint that shows the slide's cells (the
 *  slide may draw its field first and its cells a frame later). */
const CELLS_PAINT = `(act) => new Promise((done) => {
  const t0 = performance.now();
  act();
  const frame = () => requestAnimationFrame(() => setTimeout(() => {
    if (document.querySelector(".overview .slide .cell, .overview .slide .cells-canvas")) done(performance.now() - t0);
    else frame();
  }, 0));
  frame();
})`;

const TRACE = join(tmpdir(), `sorvane-slide-bench-${process.pid}.json`);

/** CPU milliseconds of the renderer's main thread in a trace. */
function mainThreadCpu(file) {
  const events = JSON.parse(readFileSync(file, "utf8")).traceEvents;
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  let cpu = 0;
  for (const e of events) {
    if (e.ph === "X" && e.name === "RunTask" && e.tdur !== undefined && (!main || (e.pid === main.pid && e.tid === main.tid))) cpu += e.tdur / 1000;
  }
  return cpu;
}

async function traced(browser, page, fn) {
  await browser.startTracing(page, { path: TRACE, categories: ["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline"] });
  const wall = await fn();
  await browser.stopTracing();
  return { wall, cpu: mainThreadCpu(TRACE) };
}

async function once(browser, url, scan) {
  const base = fakeApp().bootstrap();
  const context = await browser.newContext({ viewport: { width: 1280, height: 840 }, locale: "en-US", timezoneId: "UTC" });
  const p = await openPage({ context }, url, { shell: fakeApp({ bootstrap: () => ({ ...base, lastScan: scan }) }), clock: false });
  const { page } = p;
  await page.waitForSelector(".overview .slide .cell, .overview .slide .cells-canvas", { timeout: 60000 });
  await page.waitForTimeout(300);
  // The overview again from another view: the slide is drawn anew.
  await page.getByRole("button", { name: /^Settings/ }).click();
  await page.waitForSelector(".overview", { state: "detached" });
  await page.waitForTimeout(300);
  const open = await traced(browser, page, () => page.evaluate(`(${CELLS_PAINT})(() => [...document.querySelectorAll(".nav button")].find((b) => /^Overview/.test(b.textContent)).click())`));
  await page.waitForTimeout(500);
  const cells = await page.evaluate(() => Number(/^(\d+)/.exec(document.querySelector(".overview .slide svg").getAttribute("aria-label"))[1]));
  // A safe cell, found from the keyboard (whichever way the cells are
  // drawn): the arrow keys walk until the tip offers to select.
  await page.locator(".overview .slide").focus();
  let at = null;
  for (let k = 0; k < 60 && !at; k += 1) {
    await page.keyboard.press(k < 30 ? "ArrowRight" : "ArrowDown");
    at = await page.evaluate(() => {
      const hint = document.querySelector(".overview .slide .tip .tip-hint")?.textContent ?? "";
      const ring = document.querySelector(".overview .slide .kbd-ring")?.getBoundingClientRect();
      return hint.startsWith("Enter to select") && ring ? { x: ring.left + ring.width / 2, y: ring.top + ring.height / 2 } : null;
    });
  }
  if (!at) throw new Error("no safe cell found");
  await page.mouse.move(at.x, at.y);
  await page.waitForTimeout(300);
  const click = await traced(browser, page, () => page.evaluate(`(${NEXT_PAINT})(() => {
    const el = document.elementFromPoint(${at.x}, ${at.y});
    const o = { bubbles: true, clientX: ${at.x}, clientY: ${at.y}, button: 0, pointerId: 1, isPrimary: true };
    el.dispatchEvent(new PointerEvent("pointerdown", o));
    el.dispatchEvent(new PointerEvent("pointerup", o));
    el.dispatchEvent(new MouseEvent("click", o));
  })`));
  // A double-click on the largest group's label: a new layout is packed
  // (zooms are packed on first use) and drawn.
  await page.mouse.move(5, 5);
  await page.waitForTimeout(300);
  const zoom = await traced(browser, page, () => page.evaluate(`(${NEXT_PAINT})(() => {
    const label = document.querySelector(".overview .slide .group-label.is-clickable");
    label.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, button: 0 }));
  })`));
  await context.close();
  return { open, click, zoom, cells };
}

const browser = await chromium.launch({
  executablePath: CHROMIUM, headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const servers = await Promise.all(dists.map((d) => serveDist(d)));
try {
  for (const n of sizes) {
    const scan = generatedScan(n);
    const got = dists.map(() => ({ open: [], openCpu: [], click: [], clickCpu: [], zoom: [], zoomCpu: [], cells: 0 }));
    for (let r = 0; r < runs; r += 1) {
      for (let d = 0; d < dists.length; d += 1) {
        const one = await once(browser, servers[d].url, scan);
        const g = got[d];
        g.open.push(one.open.wall); g.openCpu.push(one.open.cpu);
        g.click.push(one.click.wall); g.clickCpu.push(one.click.cpu);
        g.zoom.push(one.zoom.wall); g.zoomCpu.push(one.zoom.cpu);
        g.cells = one.cells;
      }
    }
    for (let d = 0; d < dists.length; d += 1) {
      const g = got[d];
      const m = (xs) => median(xs).toFixed(0);
      console.log(`${n} findings, ${g.cells} cells, ${dists[d]}:`);
      console.log(`  open overview -> cells painted: ${m(g.open)} ms wall, ${m(g.openCpu)} ms main-thread CPU`);
      console.log(`  click on a cell -> next paint:  ${m(g.click)} ms wall, ${m(g.clickCpu)} ms main-thread CPU`);
      console.log(`  zoom into a group -> next paint (layout packed and drawn): ${m(g.zoom)} ms wall, ${m(g.zoomCpu)} ms main-thread CPU`);
    }
  }
} finally {
  await browser.close();
  await Promise.all(servers.map((s) => s.close()));
  rmSync(TRACE, { force: true });
}
