// The page shell, the backend choice and the scan shortcut, in chromium.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);

async function ready(page) {
  await page.waitForSelector(".app.platform-linux, .pop");
}

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("outside the application the page loads clean on the example machine", async () => {
    const p = await open({});
    await ready(p.page);
    assert.equal(await p.page.locator(".app.platform-linux").count(), 1);
    mkdirSync(OUT, { recursive: true });
    await p.page.screenshot({ path: new URL("main-dark.png", OUT).pathname });
    await p.assertClean();
    await p.page.close();
  });

  test("the window kind comes from the hash alone", async () => {
    for (const [path, kind] of [["/", "main"], ["/#popover", "popover"], ["/#other", "main"], ["/?surge#popover", "popover"]]) {
      const p = await open({ path });
      await ready(p.page);
      assert.equal(await p.page.evaluate(() => document.documentElement.dataset.window), kind, path);
      assert.equal(await p.page.locator(".app.platform-linux").count(), kind === "main" ? 1 : 0, path);
      await p.assertClean();
      await p.page.close();
    }
  });

  test("the three typefaces load from the page's own files", async () => {
    const p = await open({});
    await ready(p.page);
    const loaded = await p.page.evaluate(async () => {
      const out = {};
      for (const family of ["Bricolage Grotesque", "Instrument Sans", "JetBrains Mono"]) {
        const faces = await document.fonts.load(`600 16px "${family}"`);
        out[family] = faces.map((f) => f.status);
      }
      return out;
    });
    assert.deepEqual(loaded, {
      "Bricolage Grotesque": ["loaded"], "Instrument Sans": ["loaded"], "JetBrains Mono": ["loaded"],
    });
    await p.assertClean();
    await p.page.close();
  });

  test("the system colour scheme alone picks the palette", async () => {
    for (const [scheme, bg, glow] of [["dark", "rgb(17, 13, 26)", ".55"], ["light", "rgb(246, 243, 250)", ".2"]]) {
      const p = await open({ colorScheme: scheme });
      await ready(p.page);
      const got = await p.page.evaluate(() => ({
        bg: getComputedStyle(document.body).backgroundColor,
        glow: getComputedStyle(document.documentElement).getPropertyValue("--glow").trim(),
        scheme: getComputedStyle(document.documentElement).colorScheme,
      }));
      assert.deepEqual(got, { bg, glow, scheme }, scheme);
      await p.assertClean();
      await p.page.close();
    }
  });

  test("reduced motion shortens every transition and animation", async () => {
    const p = await open({ reducedMotion: "reduce" });
    await ready(p.page);
    const timing = await p.page.evaluate(() => {
      const b = document.createElement("button");
      b.className = "btn spinner";
      document.body.append(b);
      const s = getComputedStyle(b);
      return [s.transitionDuration.split(",")[0], s.animationDuration, s.animationIterationCount];
    });
    assert.deepEqual(timing, ["1e-05s", "1e-05s", "1"]);
    await p.page.close();
  });

  test("Ctrl+R scans the example machine once and reports its figures", async () => {
    const p = await open({});
    await ready(p.page);
    await p.page.keyboard.press("Control+r");
    await p.page.clock.runFor(1000);
    await p.page.keyboard.press("Control+r"); // busy: nothing more happens
    const toasts = p.page.locator(".toast");
    for (let waited = 0; waited < 30_000 && (await toasts.count()) === 0; waited += 500) {
      await p.page.clock.runFor(500);
    }
    assert.equal(await toasts.count(), 1);
    assert.equal(await toasts.first().getAttribute("class"), "toast tone-info");
    assert.equal(await p.page.locator(".toast .t").textContent(), "257 GB safe to reclaim now");
    assert.equal(await p.page.locator(".toast .b").textContent(), "87 dormant items found in 21.4 s. Nothing was changed.");
    await p.page.screenshot({ path: new URL("main-toast.png", OUT).pathname });
    await p.page.clock.runFor(7_000);
    assert.equal(await toasts.count(), 0);
    await p.assertClean();
    await p.page.close();
  });

  test("a stored example-data request outside the application changes nothing", async () => {
    const p = await open({ storage: { "sorvane.example-data": "1" } });
    await ready(p.page);
    assert.equal(await p.page.evaluate(() => localStorage.getItem("sorvane.example-data")), "1");
    await p.page.evaluate(() => localStorage.removeItem("sorvane.example-data"));
    await p.page.reload();
    await ready(p.page);
    await p.assertClean();
    await p.page.close();
  });

  test("inside the application a stored request switches the mode once, without reloading itself", async () => {
    const p = await open({
      storage: { "sorvane.example-data": "1" },
      shell: fakeApp({ set_example_data: (args) => args.on === true, example_data: () => true }),
    });
    await ready(p.page);
    const cmds = p.calls.map((c) => c.cmd);
    assert.deepEqual(cmds.slice(0, 2), ["plugin:event|listen", "set_example_data"]);
    assert.ok(!cmds.includes("bootstrap"), "the example backend answers bootstrap itself");
    assert.equal(await p.page.evaluate(() => localStorage.getItem("sorvane.example-data")), null);
    // Only the three steering events are taken from the application.
    const listened = p.calls.filter((c) => c.cmd === "plugin:event|listen").map((c) => c.args.event).sort();
    assert.deepEqual(listened, ["sorv://example-data", "sorv://navigate", "sorv://open-reclaim", "sorv://scan-requested"]);
    await p.emit("sorv://example-data", true); // same mode: no reload
    await p.assertClean();
    await p.page.close();
  });

  test("on the desktop application the page takes its state from bootstrap and follows events", async () => {
    const p = await open({ shell: fakeApp() });
    await ready(p.page);
    assert.ok(p.calls.some((c) => c.cmd === "bootstrap"));
    assert.ok(p.calls.some((c) => c.cmd === "whats_new"));
    await p.emit("sorv://error", "sorvane exited with status 1");
    await p.page.locator(".toast.tone-problem").waitFor();
    assert.equal(await p.page.locator(".toast .t").textContent(), "The scan didn't finish");
    assert.equal(await p.page.locator(".toast .b").textContent(), "sorvane exited with status 1");
    const navigation = p.page.waitForEvent("framenavigated", { timeout: 15000 });
    // The page reloads inside this evaluate, which may then never answer:
    // wait for the navigation, which is bounded, not for the evaluate.
    p.emit("sorv://example-data", true).catch(() => {});
    await navigation;
    // Closing a page whose last evaluate never answered must not hold the suite.
    await Promise.race([p.page.close(), new Promise((r) => setTimeout(r, 5000))]);
  });
}
