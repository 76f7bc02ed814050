// The same page as the desktop app, in Debian's chromium through the browser
// test kit's server and fake bridge, with the generated last scan as the
// bootstrap reply. Prints one JSON line of figures (milliseconds, MiB, % of
// a core) for the bench driver.
//   node chromium_bench.mjs LAST_SCAN_JSON IDLE_SECONDS
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serveDist, openPage, fakeApp, CHROMIUM } from "../../app/ui/e2e/kit.mjs";

const { chromium } = createRequire(new URL("../../app/ui/package.json", import.meta.url))("playwright-core");

const [bundlePath, idleArg] = process.argv.slice(2);
const bundle = JSON.parse(readFileSync(bundlePath, "utf8"));
const idleSeconds = Number(idleArg ?? 20);
const home = bundle.report.scanned_roots[0];

// Installed before any page script: a record of every DOM change and every
// frame, so that "drawn" is the first frame after the last change of a burst,
// and the moment the bootstrap reply reached the page.
function instrument() {
  const changes = [];
  const frames = [];
  window.__bench = { changes, frames, bootstrapAt: null };
  const frame = (t) => { frames.push(t); if (frames.length > 20000) frames.splice(0, 10000); requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  new MutationObserver(() => changes.push(performance.now()))
    .observe(document, { childList: true, subtree: true, characterData: true, attributes: true });
  const wrap = () => {
    const shell = window.__SORVANE_SHELL__;
    if (!shell || shell.__benchWrapped) return;
    const invoke = shell.invoke.bind(shell);
    shell.invoke = async (cmd, args) => {
      const reply = await invoke(cmd, args);
      if (cmd === "bootstrap" && window.__bench.bootstrapAt === null) window.__bench.bootstrapAt = performance.now();
      return reply;
    };
    shell.__benchWrapped = true;
  };
  wrap();
  document.addEventListener("readystatechange", wrap);
}

// The first frame after the end of the burst of changes that began at
// `from` (a gap of `quiet` ms closes a burst), as time since `from`.
function settledAfter(from, quiet) {
  const { changes, frames } = window.__bench;
  let last = null;
  for (const t of changes) {
    if (t < from) continue;
    if (last !== null && t - last > quiet) break;
    last = t;
  }
  if (last === null) return null;
  const next = frames.find((f) => f >= last);
  return next === undefined ? null : next - from;
}

function processesOf(profile) {
  const out = [];
  for (const p of readdirSync("/proc")) {
    if (!/^\d+$/.test(p)) continue;
    try {
      if (readFileSync(`/proc/${p}/cmdline`, "utf8").includes(profile)) out.push(p);
    } catch { /* gone */ }
  }
  return out;
}
const ticks = (pids) => pids.reduce((sum, p) => {
  try {
    const f = readFileSync(`/proc/${p}/stat`, "utf8").split(") ")[1].split(" ");
    return sum + Number(f[11]) + Number(f[12]);
  } catch { return sum; }
}, 0);
const pssMib = (pids) => pids.reduce((sum, p) => {
  try {
    const m = /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, "utf8"));
    return sum + (m ? Number(m[1]) : 0);
  } catch { return sum; }
}, 0) / 1024;
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// One input, timed from its event to the first frame after the changes it
// caused; null when nothing changed.
async function timed(page, act) {
  await page.evaluate(() => {
    window.__bench.inputAt = null;
    const stamp = (e) => { if (window.__bench.inputAt === null) window.__bench.inputAt = e.timeStamp; };
    for (const type of ["pointerdown", "keydown"]) window.addEventListener(type, stamp, { capture: true, once: true });
  });
  await act();
  await sleep(1200);
  return page.evaluate((fn) => {
    const from = window.__bench.inputAt;
    return from === null ? null : new Function(`return (${fn})`)()(from, 150);
  }, settledAfter.toString());
}

// The kit's browser, with a profile folder of our own to find its processes by.
const profile = mkdtempSync(join(tmpdir(), "sorvane-bench-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM, headless: true, locale: "en-US", timezoneId: "UTC",
  viewport: { width: 1280, height: 840 },
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const browser = { context, close: () => context.close() };
const server = await serveDist();
const result = {};
try {
  const shell = fakeApp({
    bootstrap: () => ({
      settings: {
        roots: [home], dormantDays: 30, cliPath: null, alertFreePercent: 10, alerts: true, autoScanHours: 0,
        github: false, connectionMbps: 100, rules: [], onboarded: true, scanProtected: false,
      },
      cli: null, platform: "linux", home, appVersion: "0.1.6",
      lastScan: bundle, disk: null, busy: null, surge: null,
    }),
    list_actions: () => ({ records: [], olderNotRead: false }),
    scan_history: () => [],
    rule_schedule: () => [],
  });
  const pg = await openPage(browser, server.url, { shell, clock: false, path: "/" });
  await pg.page.addInitScript(instrument);
  const started = Date.now();
  await pg.page.reload();
  // Settled: two seconds without a DOM change, or ten seconds at most.
  for (;;) {
    await sleep(250);
    const quiet = await pg.page.evaluate(() => {
      const c = window.__bench.changes;
      return c.length > 0 && performance.now() - c[c.length - 1] > 2000;
    });
    if (quiet || Date.now() - started > 10000) break;
  }
  const drawn = await pg.page.evaluate((fn) => {
    const settled = new Function(`return (${fn})`)();
    const nav = performance.getEntriesByType("navigation")[0];
    const start = nav ? nav.startTime : 0;
    // From the data's arrival: a large reply can leave a quiet gap before it.
    const boot = window.__bench.bootstrapAt;
    const slide = boot === null ? null : settled(boot, 2000);
    return { launch: slide === null ? null : boot - start + slide, slide };
  }, settledAfter.toString());
  result.drawn_ms = drawn.launch;
  result.slide_ms = drawn.slide;

  const t0 = ticks(processesOf(profile));
  await sleep(idleSeconds * 1000);
  result.idle_cpu_pct = ((ticks(processesOf(profile)) - t0) / 100 / idleSeconds) * 100;
  result.pss_mib = pssMib(processesOf(profile));

  // The largest cell of the slide (the drawing itself where it is one canvas).
  const target = await pg.page.evaluate(() => {
    const cells = [...document.querySelectorAll("circle.cell-body, [data-cell]")];
    let best = null;
    for (const el of cells) {
      const r = el.getBoundingClientRect();
      if (r.width > 4 && (!best || r.width * r.height > best.width * best.height)) best = r;
    }
    if (!best) {
      const areas = [...document.querySelectorAll("svg, canvas")].map((el) => el.getBoundingClientRect());
      best = areas.sort((a, b) => b.width * b.height - a.width * a.height)[0] ?? null;
    }
    return best && { x: Math.round(best.x + best.width / 2), y: Math.round(best.y + best.height / 2) };
  });
  result.click_point = target;
  if (target) {
    // The pointer rests on the cell first, as a user's does before a click
    // (and as the app's run does).
    await pg.page.mouse.move(target.x, target.y);
    await sleep(2500);
    result.click_ms = await timed(pg.page, () => pg.page.mouse.click(target.x, target.y));
    // A second click puts the selection back.
    await pg.page.mouse.click(target.x, target.y);
    await sleep(500);
  }
  if (process.env.BENCH_SHOT) await pg.page.screenshot({ path: process.env.BENCH_SHOT });
  await pg.page.keyboard.press("Control+k");
  await sleep(800);
  const keys = [];
  for (const key of ["n", "o", "d", "e"]) keys.push(await timed(pg.page, () => pg.page.keyboard.press(key)));
  result.palette_key_ms = keys;
  await pg.page.keyboard.press("Escape");
} finally {
  await browser.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.stdout.write(JSON.stringify(result) + "\n");
