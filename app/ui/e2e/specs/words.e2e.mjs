// Words on the screen, in chromium: the palette under load and with hostile
// words, key hints, code spans, the welcome screen's install command and
// names that carry direction controls.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);
const shot = (name) => { mkdirSync(OUT, { recursive: true }); return new URL(name, OUT).pathname; };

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

/** How many lines a text element's text takes. */
const lineCount = (el) => {
  const range = document.createRange();
  range.selectNodeContents(el);
  return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
};

/** A desktop application whose last scan holds the given findings. */
function appWith(findings, agents = {}) {
  const base = fakeApp();
  const report = {
    schema_version: 1, tool_version: "0.1.6", scanned_roots: ["/home/me"], dormant_after_days: 30,
    summary: { reclaimable_bytes: 0, by_tier: {}, by_category: {} }, findings, stale_metadata: [],
  };
  return fakeApp({
    bootstrap: () => ({
      ...base.bootstrap(),
      lastScan: { report, agents, scannedAt: 1_741_770_000, durationMs: 900, warnings: [], cliVersion: "0.1.6" },
    }),
    list_actions: () => ({ records: [], olderNotRead: false }),
  });
}

const finding = (over) => ({
  id: over.path, category: "artifacts", kind: "node_modules", size_bytes: 5e8, tier: "regenerable_expensive",
  status: "REMOVABLE", reason: "git-ignored; project idle 90 days", last_activity: null, details: {}, cleanup: null,
  ...over,
});

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("palette: keys typed right after Ctrl+K on a busy page all reach the field", async () => {
    const p = await open({ clock: false });
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    await page.evaluate(busyMainThread, 120);
    // Ctrl+K and the word as one burst of key events, none waiting for the
    // page: every key is queued before the page's next frame.
    const cdp = await page.context().newCDPSession(page);
    const key = (type, key, code, extra = {}) => cdp.send("Input.dispatchKeyEvent", { type, key, code, ...extra });
    const CTRL = 2;
    const burst = [
      key("rawKeyDown", "Control", "ControlLeft", { modifiers: CTRL, windowsVirtualKeyCode: 17 }),
      key("rawKeyDown", "k", "KeyK", { modifiers: CTRL, windowsVirtualKeyCode: 75 }),
      key("keyUp", "k", "KeyK", { modifiers: CTRL, windowsVirtualKeyCode: 75 }),
      key("keyUp", "Control", "ControlLeft", { windowsVirtualKeyCode: 17 }),
    ];
    for (const c of "github") {
      const code = c.toUpperCase().charCodeAt(0);
      burst.push(key("keyDown", c, `Key${c.toUpperCase()}`, { text: c, windowsVirtualKeyCode: code }));
      burst.push(key("keyUp", c, `Key${c.toUpperCase()}`, { windowsVirtualKeyCode: code }));
    }
    await Promise.all(burst);
    const field = page.getByRole("combobox", { name: "Search or describe items to select" });
    assert.equal(await field.inputValue(), "github");
    assert.match(await page.locator(".palette-item.is-current .palette-title").textContent(), /GitHub about squash merges/);
    await p.assertClean();
    await page.close();
  });

  test("palette: words every object inherits are plain words; Linux hints name Ctrl", async () => {
    const p = await open({});
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    await page.keyboard.press("Control+k");
    const field = page.getByRole("combobox", { name: "Search or describe items to select" });
    for (const words of ["constructor", "__proto__", "toString", "docker __proto__ over 0.0000001 b"]) {
      await field.fill(words);
      await page.locator(".palette-list").waitFor();
      assert.equal(await page.locator(".crashed").count(), 0, words);
      assert.equal(await field.inputValue(), words);
    }
    await field.fill("");
    await page.waitForTimeout(400);
    await page.screenshot({ path: shot("words-palette-dark.png") });
    await page.emulateMedia({ colorScheme: "light" });
    await page.screenshot({ path: shot("words-palette-light.png") });
    assert.equal(await page.locator(".palette-k").textContent(), "Ctrl+K");
    assert.equal(await page.locator(".palette-item", { hasText: "Scan now" }).locator(".palette-right").textContent(), "Ctrl+R");
    await field.fill("models over 99999 tb");
    assert.equal(await page.locator(".palette-item").first().locator(".palette-sub").textContent(), "ai models · over 99999 TB");
    await field.fill(`over ${"9".repeat(400)} tb`);
    assert.equal(await page.locator(".palette-item").first().locator(".palette-sub").textContent(), `everything · over ${"9".repeat(400)} TB`);
    await field.fill("idle 0.0000001 b");
    assert.doesNotMatch(await page.locator(".palette-list").textContent(), /NaN|Infinity/);
    await p.assertClean();
    await page.close();
  });

  test("palette: an active worktree chosen there shows highlighted in Worktrees", async () => {
    const p = await open({});
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    await page.keyboard.press("Control+k");
    await page.keyboard.type("swift-wing");
    const item = page.locator(".palette-item", { hasText: "feat/task-41" });
    assert.match(await item.locator(".palette-sub").textContent(), /^Agent worktrees · active/);
    await item.click();
    await page.locator(".worktrees-page").waitFor();
    assert.match(await page.locator(".seg button[aria-pressed='true']").textContent(), /^Active/);
    const row = page.locator(".row.is-hover");
    assert.match(await row.locator(".path").textContent(), /swift-wing$/);
    assert.equal(await row.isVisible(), true);
    // Away and back: the view starts from "All dormant" again, though the
    // chosen item is still the one marked.
    const go = (label) => page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: label }).click();
    await go("Overview");
    await page.locator(".overview").waitFor();
    await go("Worktrees");
    await page.locator(".worktrees-page").waitFor();
    assert.match(await page.locator(".seg button[aria-pressed='true']").textContent(), /^All dormant/);
    assert.equal(await page.locator(".row", { hasText: "swift-wing" }).count(), 0);
    await p.assertClean();
    await page.close();
  });

  test("words: code spans, direction controls and the welcome command", async () => {
    const app = appWith([
      finding({ path: "/home/me/code/rtl\u202egpj.exe/node_modules", details: { project: "/home/me/code/rtl\u202egpj.exe", relative_path: "node_modules" } }),
      finding({ path: "/home/me/wt/evil", category: "worktrees", kind: "worktree", tier: "review", status: "REVIEW", reason: "2 commits not pushed; push with `git push`", details: { branch: "\u202eevil" } }),
      finding({ path: "/home/me/.ollama/models/llama3", category: "ai_models", kind: "ollama-model", status: "REVIEW", tier: "regenerable_expensive", reason: "re-downloaded with `ollama pull llama3`", details: { name: "llama3" } }),
    ]);
    const p = await open({ shell: app });
    const { page } = p;
    await page.waitForSelector(".app.platform-linux");
    const go = (label) => page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: label }).click();

    await go("Projects");
    const project = page.locator(".group-head h2").first();
    await project.waitFor();
    assert.equal(await page.locator(".group-head .meta bdi").first().textContent(), "~/code/rtl\\u202egpj.exe");
    await page.screenshot({ path: shot("words-projects-bidi.png") });

    await go("Worktrees");
    const row = page.locator(".row").filter({ hasText: "evil" });
    await row.waitFor();
    assert.equal(await row.locator(".name bdi").first().textContent(), "\\u202eevil");
    assert.equal(await row.locator(".reason code").textContent(), "git push");
    assert.doesNotMatch(await row.locator(".reason").textContent(), /`/);

    await go("Models");
    const card = page.locator(".model").first();
    await card.waitFor();
    assert.equal(await card.locator(".cleanup code").textContent(), "ollama pull llama3");
    await card.dblclick();
    const look = page.getByRole("dialog", { name: "Details for llama3" });
    await look.waitFor();
    assert.equal(await look.locator(".ql-reason code").textContent(), "ollama pull llama3");
    assert.doesNotMatch(await look.textContent(), /`/);
    await page.keyboard.press("Escape");

    await go("Settings");
    const hint = page.locator(".field-row", { hasText: "Squash merges" }).locator(".hint");
    assert.equal(await hint.locator("code").textContent(), "gh");
    assert.doesNotMatch(await hint.textContent(), /`/);
    assert.equal(await page.locator(".hint", { hasText: "gauge uses the latest one" }).textContent(), "Scans are read-only. The tray gauge uses the latest one.");
    await p.assertClean();
    await page.close();
  });

  test("words: direction controls in the crumbs, a tip's reason and toasts show as codes", async () => {
    const project = "/home/me/code/rtl\u202egpj.exe";
    const app = appWith([
      finding({ path: `${project}/node_modules`, size_bytes: 9e8, details: { project, relative_path: "node_modules" } }),
      finding({ path: `${project}/target`, kind: "target", size_bytes: 6e8, details: { project, relative_path: "target" } }),
      finding({ path: "/home/me/code/shop/node_modules", size_bytes: 3e8, details: { project: "/home/me/code/shop", relative_path: "node_modules" } }),
      finding({ path: "/home/me/wt/evil", category: "worktrees", kind: "worktree", tier: "regenerable", reason: "clean, merged into \u202eniam/nigiro", details: { branch: "feat/x" } }),
    ]);
    const p = await open({ shell: app, reducedMotion: "reduce" });
    const { page } = p;
    await page.waitForSelector(".overview .slide .cell");
    await page.locator(".group-label", { hasText: /^artifacts · / }).dblclick();
    await page.locator(".group-label", { hasText: /gpj\.exe/ }).dblclick();
    const here = page.locator(".crumbs .crumbs-here bdi");
    assert.equal(await here.textContent(), "rtl\\u202egpj.exe");
    await page.screenshot({ path: shot("words-crumbs-bidi.png"), clip: await page.locator(".overview .slide").boundingBox() });
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");

    const cell = await page.locator(".overview .cell[data-id='/home/me/wt/evil'] .cell-body").boundingBox();
    await page.mouse.move(cell.x + cell.width / 2, cell.y + cell.height / 2);
    assert.equal(await page.locator(".tip .tip-reason").first().textContent(), "clean, merged into \\u202eniam/nigiro");
    await page.screenshot({ path: shot("words-tip-bidi.png") });

    await page.keyboard.press("Control+k");
    await page.keyboard.type("gpj");
    await page.locator(".palette-item", { hasText: "node_modules" }).first().click();
    await p.emit("sorv://error", `cannot read ${project}: permission denied`);
    const toasts = page.locator(".toast");
    assert.deepEqual(await toasts.locator(".t").allTextContents(), ["Selected rtl\\u202egpj.exe/node_modules", "The scan didn't finish"]);
    assert.equal(await toasts.nth(1).locator(".b").textContent(), "cannot read /home/me/code/rtl\\u202egpj.exe: permission denied");
    await page.screenshot({ path: shot("words-toasts-bidi.png") });
    await p.assertClean();
    await page.close();
  });

  test("empty models and caches say so in a sentence", async () => {
    for (const scheme of ["dark", "light"]) {
      const p = await open({ shell: appWith([]), colorScheme: scheme, reducedMotion: "reduce" });
      const { page } = p;
      await page.waitForSelector(".app.platform-linux");
      const go = (label) => page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: label }).click();
      await go("Models");
      await page.locator(".empty").waitFor();
      assert.doesNotMatch(await page.locator(".page-head p").textContent(), /0 B|\( at/);
      await page.screenshot({ path: shot(`words-models-empty-${scheme}.png`) });
      await go("Caches & tools");
      assert.equal(await page.locator(".empty h3").textContent(), "No caches found");
      await page.screenshot({ path: shot(`words-caches-empty-${scheme}.png`) });
      await p.assertClean();
      await page.close();
    }
  });

  test("welcome: the install command stays on one line", async () => {
    const base = fakeApp();
    for (const width of [1280, 1000]) {
      const p = await open({
        viewport: { width, height: 840 }, reducedMotion: "reduce",
        shell: fakeApp({ bootstrap: () => ({ ...base.bootstrap(), settings: { ...base.bootstrap().settings, onboarded: false } }) }),
      });
      const { page } = p;
      const commands = page.locator(".install-cmd");
      await commands.first().waitFor();
      assert.deepEqual(await commands.allTextContents(), ["brew install sorvane-dev/tap/sorvane", "curl -fsSL https://sorvane.dev/install.sh | sh"]);
      for (const command of await commands.all()) assert.equal(await command.evaluate(lineCount), 1, `at ${width}px`);
      await page.waitForSelector(".hero-slide svg");
      await page.screenshot({ path: shot(`words-welcome-${width}.png`) });
      await p.assertClean();
      await page.close();
    }
  });
}
