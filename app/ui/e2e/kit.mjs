// Browser test kit: serves the built dist under the shell's content-security
// policy, drives Debian's chromium through playwright-core in one browser
// process, and fails a page on any console error or policy violation.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { randomBytes } from "node:crypto";
import { test as nodeTest } from "node:test";
import { chromium } from "playwright-core";

export const DIST = resolve(import.meta.dirname, "..", "dist");
export const CHROMIUM = process.env.SORVANE_CHROMIUM ?? "/usr/bin/chromium";
/** Fixed clock of every page: Wednesday 2025-03-12 10:00 UTC. */
export const FIXED_TIME = Date.parse("2025-03-12T10:00:00Z");
/** Bound of every playwright action and wait a page makes. */
export const STEP_TIMEOUT = 15000;
/** Bound of one browser test. node's --test-timeout can't serve here: it also
 *  bounds the one file that runs every spec, so a healthy suite longer than
 *  the bound is cancelled in whichever test happens to be running. */
export const TEST_TIMEOUT = 90000;

/** node:test's `test` with the per-test bound; specs take theirs from here. */
export function test(name, fn) {
  return nodeTest(name, { timeout: TEST_TIMEOUT }, fn);
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

export function policy(nonce) {
  return "default-src 'self'; img-src 'self' data:; "
    + `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'; font-src 'self'; connect-src ipc: http://ipc.localhost`;
}

/** Serves dist as the shell does: the page with a fresh style nonce, every
 *  response under the policy. */
export async function serveDist(dist = DIST) {
  const server = createServer((req, res) => {
    const nonce = randomBytes(12).toString("base64");
    const url = new URL(req.url ?? "/", "http://x");
    let rel = normalize(decodeURIComponent(url.pathname)).replace(/^\/+/, "");
    if (rel === "" ) rel = "index.html";
    if (rel === "favicon.ico") {
      // Browsers ask for it unprompted; the shell has none either.
      res.writeHead(204, { "content-security-policy": policy(nonce) });
      res.end();
      return;
    }
    const file = join(dist, rel);
    if (!file.startsWith(dist) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      res.writeHead(404, { "content-security-policy": policy(nonce) });
      res.end("not found");
      return;
    }
    let body = readFileSync(file);
    if (rel === "index.html") body = Buffer.from(body.toString("utf8").replaceAll("__SORVANE_STYLE_NONCE__", nonce));
    res.writeHead(200, {
      "content-type": TYPES[extname(file)] ?? "application/octet-stream",
      "content-security-policy": policy(nonce),
      "cache-control": "no-store",
    });
    res.end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(ok)) };
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), "sorvane-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    locale: "en-US",
    timezoneId: "UTC",
    viewport: { width: 1280, height: 840 },
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** The fake bridge, installed before any page script runs. Commands go to the
 *  test through an exposed binding; events are pushed with `emit`. */
function installFakeShell() {
  const callbacks = new Map();
  const listeners = new Map();
  let next = 1;
  window.__fakeShellEmit = (event, payload) => {
    // As the desktop shell does: the payload wrapped with the event's name and listener id.
    for (const [id, l] of listeners) if (l.event === event) callbacks.get(l.handler)?.({ event, id, payload });
  };
  window.__SORVANE_SHELL__ = {
    callback(fn) { const id = next++; callbacks.set(id, fn); return id; },
    async invoke(cmd, args) {
      if (cmd === "plugin:event|listen") {
        const id = next++;
        listeners.set(id, { event: args.event, handler: args.handler });
        await window.__fakeShellInvoke(cmd, args);
        return id;
      }
      if (cmd === "plugin:event|unlisten") {
        listeners.delete(args.eventId);
        await window.__fakeShellInvoke(cmd, args);
        return null;
      }
      const reply = await window.__fakeShellInvoke(cmd, args ?? {});
      if (reply && reply.__error !== undefined) throw reply.__error;
      return reply === undefined ? null : reply;
    },
  };
}

function recordProblems() {
  window.__cspViolations = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
}

/**
 * Opens a page of dist.
 * options: path ("/", "/#popover", "/?surge"), shell (an object of command
 * handlers: name -> (args) => reply; throw a string to fail), colorScheme,
 * reducedMotion, viewport, clock (false to keep the real clock), storage
 * (local-storage entries set before load).
 * Returns { page, calls, emit(event, payload), problems(), assertClean() }.
 */
export async function openPage(ctx, baseUrl, options = {}) {
  const page = await ctx.context.newPage();
  // A step that can never finish must fail fast and name itself rather than
  // hold the whole run until the test's own timeout.
  page.setDefaultTimeout(STEP_TIMEOUT);
  page.setDefaultNavigationTimeout(STEP_TIMEOUT);
  const problems = [];
  const calls = [];
  page.on("console", (msg) => { if (msg.type() === "error") problems.push(`console: ${msg.text()}`); });
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  page.on("requestfailed", (req) => problems.push(`request failed: ${req.url()}`));
  await page.addInitScript(recordProblems);
  if (options.storage) {
    await page.addInitScript((entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, options.storage);
  }
  if (options.shell) {
    const handlers = options.shell;
    await page.exposeBinding("__fakeShellInvoke", async (_source, cmd, args) => {
      calls.push({ cmd, args });
      const handler = handlers[cmd];
      if (!handler) return null;
      try {
        return await handler(args);
      } catch (err) {
        return { __error: String(err) };
      }
    });
    await page.addInitScript(installFakeShell);
  }
  await page.emulateMedia({
    colorScheme: options.colorScheme ?? "dark",
    reducedMotion: options.reducedMotion ?? "no-preference",
  });
  if (options.viewport) await page.setViewportSize(options.viewport);
  if (options.clock !== false) await page.clock.install({ time: FIXED_TIME });
  await page.goto(baseUrl + (options.path ?? "/"));
  return {
    page,
    calls,
    emit: (event, payload) => page.evaluate(([e, p]) => window.__fakeShellEmit(e, p), [event, payload]),
    problems: async () => [...problems, ...(await page.evaluate(() => window.__cspViolations ?? []))],
    assertClean: async () => {
      const found = [...problems, ...(await page.evaluate(() => window.__cspViolations ?? []))];
      if (found.length > 0) throw new Error(`page problems:\n${found.join("\n")}`);
    },
  };
}

/** A minimal desktop application for the fake bridge: real-mode bootstrap. */
export function fakeApp(overrides = {}) {
  return {
    example_data: () => false,
    bootstrap: () => ({
      settings: {
        roots: [], dormantDays: 30, cliPath: null, alertFreePercent: 10, alerts: true, autoScanHours: 24,
        github: true, connectionMbps: 100, rules: [], onboarded: true, scanProtected: false,
      },
      cli: null, platform: "linux", home: "/home/me", appVersion: "0.1.6",
      lastScan: null, disk: null, busy: null, surge: null,
    }),
    whats_new: () => null,
    disk_status: () => null,
    ...overrides,
  };
}
