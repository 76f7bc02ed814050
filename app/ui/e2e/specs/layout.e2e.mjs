// Layout and focus on the example machine, measured in chromium: the
// legend's check boxes, the never-scanned overview, what the toasts and the
// dock leave uncovered, where a view opens, the rule sentence's comma, and
// where focus goes around dialogs.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { fakeApp, openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);
mkdirSync(OUT, { recursive: true });
const shot = (page, name) => page.screenshot({ path: new URL(`${name}.png`, OUT).pathname });

/** The page-pixel rectangle of the first element matching the selector. */
const rect = (page, selector) => page.locator(selector).first().evaluate((el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
});

function overlap(a, b) {
  return Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left))
    * Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
}

function assertApart(a, b, what) {
  assert.equal(overlap(a, b), 0, `${what} overlap: ${JSON.stringify(a)} and ${JSON.stringify(b)}`);
}

/** A last scan with one cleanable finding in each of eight categories. */
function smallScan() {
  const categories = ["worktrees", "artifacts", "ai_models", "xcode", "package_caches", "containers", "editors", "android"];
  const findings = categories.map((category, i) => ({
    id: `f${i}`, category, kind: `kind-${i}`, path: `/home/me/thing-${i}`, size_bytes: (i + 1) * 1e9, tier: "regenerable",
    status: "REMOVABLE", reason: "", last_activity: null, details: { idle_days: 90 }, cleanup: { action: "trash", paths: [`/home/me/thing-${i}`] },
  }));
  return {
    report: {
      schema_version: 1, tool_version: "0.4.0", scanned_roots: ["/home/me"], dormant_after_days: 30,
      summary: { reclaimable_bytes: 36e9, by_tier: {}, by_category: {} }, findings, stale_metadata: [],
    },
    agents: {}, scannedAt: Date.parse("2025-03-12T09:00:00Z") / 1000, durationMs: 1000, warnings: [], cliVersion: "0.4.0",
  };
}

/** Who has focus, in words a failing assertion can show. */
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return "body";
  return `${el.tagName.toLowerCase()}.${[...el.classList].join(".")}[${el.getAttribute("aria-label") ?? el.textContent?.trim().slice(0, 30)}]`;
});

export default function (shared) {
  const open = (options = {}) => openPage(shared.browser, shared.server.url, options);

  test("layout: the legend's check boxes look like every other check box and its buttons reach out on both sides", async () => {
    for (const colorScheme of ["dark", "light"]) {
      const p = await open({ colorScheme });
      const { page } = p;
      await page.waitForSelector(".legend-row .check");
      const row = page.locator(".legend-row").filter({ has: page.locator(".check") }).first();
      const box = row.locator(".check");
      const look = () => box.evaluate((el) => {
        const s = getComputedStyle(el);
        return { radius: s.borderTopLeftRadius, border: s.borderTopWidth, padding: s.paddingLeft, width: el.getBoundingClientRect().width, background: s.backgroundColor };
      });
      // The look of a check box that nothing else styles.
      const own = await page.evaluate(() => {
        const el = document.body.appendChild(Object.assign(document.createElement("button"), { className: "check" }));
        const s = getComputedStyle(el);
        const seen = { radius: s.borderTopLeftRadius, border: s.borderTopWidth, padding: s.paddingLeft };
        el.remove();
        return seen;
      });
      const plain = await look();
      assert.deepEqual(plain, { ...own, width: 16, background: "rgba(0, 0, 0, 0)" });
      await box.hover();
      assert.equal((await look()).background, "rgba(0, 0, 0, 0)", "a hovered empty box stays empty");
      await box.click();
      assert.equal(await box.getAttribute("aria-checked"), "true");
      await page.mouse.move(5, 5);
      const checked = await look();
      const stain = await page.locator(".hero-cta .btn-primary").evaluate((el) => getComputedStyle(el).backgroundColor);
      assert.deepEqual(checked, { ...plain, background: stain });
      await box.hover();
      assert.equal((await look()).background, stain, "a hovered ticked box keeps its fill");

      const r = await row.evaluate((el) => el.getBoundingClientRect().toJSON());
      const b = await row.locator(".legend-btn").evaluate((el) => el.getBoundingClientRect().toJSON());
      assert.equal(b.left, r.left + 22 - 8);
      assert.equal(b.right, r.right + 8);
      await row.locator(".legend-btn").hover();
      await page.locator(".legend").evaluate((el) => el.scrollIntoView({ block: "center" }));
      await shot(page, `layout-legend-${colorScheme}`);
      await p.assertClean();
      await page.close();
    }
  });

  test("layout: before the first scan, the prompt and the slide's empty note stay apart", async () => {
    for (const colorScheme of ["dark", "light"]) {
      const p = await open({ path: "/?noscan", colorScheme });
      const { page } = p;
      await page.waitForSelector(".first-scan");
      assert.equal(await page.locator(".overview-head .meta").textContent(), "no scan yet");
      // The note's words, not its box (which covers the whole slide).
      const note = await page.locator(".slide-note").evaluate((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        return range.getBoundingClientRect().toJSON();
      });
      assert.equal(await page.locator(".slide-note").textContent(), "Nothing dormant on the slide.");
      assertApart(await rect(page, ".slide-empty-inner .faint"), note, "'Read-only' and the empty note");
      assertApart(await rect(page, ".first-scan"), note, "the first-scan button and the empty note");
      assert.ok((await rect(page, ".slide-empty-inner .faint")).bottom <= note.top, "the prompt sits above the note");
      await shot(page, `layout-noscan-${colorScheme}`);
      if (colorScheme === "dark") {
        await page.locator(".first-scan").click();
        await page.waitForSelector(".dock[role=status]", { state: "detached", timeout: 30000 });
        await page.waitForSelector(".overview .slide .cell");
        assert.equal(await page.locator(".first-scan").count(), 0);
      }
      await p.assertClean();
      await page.close();
    }
  });

  test("layout: toasts leave the head, the figure, Quick look's title and the dock uncovered", async () => {
    const p = await open();
    const { page } = p;
    await page.waitForSelector(".overview .slide .cell");
    await page.locator(".overview-head button", { hasText: "Scan again" }).click();
    await page.waitForSelector(".toast", { timeout: 30000 });
    const toast = await rect(page, ".toasts");
    assertApart(toast, await rect(page, ".overview-head button:has-text('Select all safe')"), "toast and Select all safe");
    assertApart(toast, await rect(page, ".overview-head button:has-text('Scan again')"), "toast and Scan again");
    assertApart(toast, await rect(page, ".hero-number"), "toast and the hero figure");
    await shot(page, "layout-toast");

    // Over Quick look, and above the dock once something is selected.
    await page.keyboard.press("Control+a");
    const dock = await rect(page, ".dock");
    assert.ok((await rect(page, ".toasts")).bottom <= dock.top, "the toasts stack above the dock");
    await page.locator(".slide").focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Space");
    await page.waitForSelector(".ql .ql-title");
    const over = await rect(page, ".toasts");
    assertApart(over, await rect(page, ".ql-title"), "toast and Quick look's title");
    assertApart(over, await rect(page, ".ql"), "toast and Quick look");
    await shot(page, "layout-toast-quicklook");
    await p.assertClean();
    await page.close();

    // Beside the what's-new note, which holds the bottom right corner too.
    const w = await open({ path: "/?whatsnew" });
    await w.page.waitForSelector(".whats-new");
    await w.page.waitForSelector(".overview .slide .cell");
    await w.page.locator(".overview-head button", { hasText: "Scan again" }).click();
    await w.page.waitForSelector(".toast", { timeout: 30000 });
    assertApart(await rect(w.page, ".toasts"), await rect(w.page, ".whats-new"), "toast and the what's-new note");
    await w.assertClean();
    await w.page.close();
  });

  test("layout: the dock never hides a page's last rows, and its detector chips are whole", async () => {
    /** Scrolled to the end: where the last category row ends and where the
     *  dock begins, read in one go while the page may still be growing. */
    const atEnd = (page) => page.evaluate(() => {
      const main = document.querySelector(".main");
      main.scrollTop = main.scrollHeight;
      const rows = document.querySelectorAll(".legend-row");
      return { last: rows[rows.length - 1].getBoundingClientRect().bottom, dock: document.querySelector(".dock").getBoundingClientRect().top };
    });

    // The selection dock, at the main window's smallest width.
    const narrow = await open({ viewport: { width: 1000, height: 760 }, reducedMotion: "reduce" });
    await narrow.page.waitForSelector(".overview .slide .cell");
    await narrow.page.keyboard.press("Control+a");
    await narrow.page.waitForSelector("section.dock[aria-label=Selection]");
    const chosen = await atEnd(narrow.page);
    assert.ok(chosen.last <= chosen.dock, `the last category row ends at ${chosen.last}, the selection dock starts at ${chosen.dock}`);
    await shot(narrow.page, "layout-dock-end");
    await narrow.assertClean();
    await narrow.page.close();

    // A scan started elsewhere (tray, schedule) shows the last scan whole
    // under the job dock, which stands taller with two rows of chips.
    const d = await open({ shell: fakeApp({ bootstrap: () => ({ ...fakeApp().bootstrap(), lastScan: smallScan() }) }), reducedMotion: "reduce" });
    await d.page.waitForSelector(".legend-row");
    await d.emit("sorv://scan-started", null);
    for (let i = 0; i < 30; i += 1) {
      await d.emit("sorv://progress", { type: "progress", event: "detector", id: `detector-${i}`, category: "package_caches", findings: i, error: null });
    }
    await d.page.waitForFunction(() => document.querySelectorAll(".dock .det").length === 24);
    const scanning = await atEnd(d.page);
    assert.ok(scanning.last <= scanning.dock, `the last category row ends at ${scanning.last}, the scan dock starts at ${scanning.dock}`);
    await d.assertClean();
    await d.page.close();

    const p = await open({ reducedMotion: "reduce" });
    const { page } = p;
    await page.waitForSelector(".overview .slide .cell");
    await page.locator(".overview-head button", { hasText: "Scan again" }).click();
    // ~30 detectors report: more chips than two rows hold.
    await page.waitForFunction(() => new Set([...document.querySelectorAll(".det")].map((d) => d.offsetTop)).size >= 3, null, { timeout: 30000 });
    // Layout boxes, relative to the chips' row: a chip sliding in is
    // drawn a few pixels low for a moment, on purpose.
    const chips = await page.evaluate(() => {
      const row = document.querySelector(".detectors");
      const box = { top: 0, bottom: row.clientHeight };
      return { box, chips: [...row.querySelectorAll(".det")].map((d) => ({ top: d.offsetTop - row.offsetTop - row.scrollTop, bottom: d.offsetTop - row.offsetTop - row.scrollTop + d.offsetHeight })) };
    });
    for (const c of chips.chips) {
      const inside = c.top >= chips.box.top && c.bottom <= chips.box.bottom;
      const outside = c.bottom <= chips.box.top || c.top >= chips.box.bottom;
      assert.ok(inside || outside, `a chip cut by the row's edge: ${JSON.stringify(c)} in ${JSON.stringify(chips.box)}`);
    }
    const newest = chips.chips.at(-1);
    assert.ok(newest.top >= chips.box.top && newest.bottom <= chips.box.bottom, "the newest report is in view");
    await shot(page, "layout-scan-dock");
    await page.waitForSelector(".dock[role=status]", { state: "detached", timeout: 30000 });

    // A figure and its unit never part at the end of a line.
    const sentence = await page.locator(".hero-sentence").textContent();
    assert.doesNotMatch(sentence, /\d [KMGT]?B\b/);
    assert.match(sentence, /\d\u00a0[KMGT]?B\b/);
    await p.assertClean();
    await page.close();
  });

  test("layout: every view opens at its top", async () => {
    const p = await open({ viewport: { width: 1280, height: 600 } });
    const { page } = p;
    await page.waitForSelector(".overview .slide .cell");
    const scrolled = () => page.locator(".main").evaluate((el) => el.scrollTop);
    for (const [away, back] of [["Control+,", "Control+1"], ["Control+1", "Control+7"], ["Control+3", "Control+2"]]) {
      await page.keyboard.press(away);
      await page.locator(".main").evaluate((el) => { el.scrollTop = el.scrollHeight; });
      assert.ok(await scrolled() > 0, `${away} leaves a page that scrolls`);
      await page.keyboard.press(back);
      assert.equal(await scrolled(), 0, `${back} after ${away}`);
    }
    await p.assertClean();
    await page.close();

    // The desktop's "Reclaim…" (tray or popover) from a scrolled Settings.
    const d = await open({ shell: fakeApp(), viewport: { width: 1280, height: 600 } });
    await d.page.waitForSelector(".sidebar");
    await d.emit("sorv://navigate", "settings");
    await d.page.waitForSelector(".settings-page, .form");
    await d.page.locator(".main").evaluate((el) => { el.scrollTop = el.scrollHeight; });
    assert.ok(await d.page.locator(".main").evaluate((el) => el.scrollTop) > 0);
    await d.emit("sorv://navigate", "overview");
    await d.emit("sorv://open-reclaim");
    await d.page.waitForSelector(".overview-head");
    assert.equal(await d.page.locator(".main").evaluate((el) => el.scrollTop), 0);
    assert.ok((await rect(d.page, ".overview-head")).top >= 0, "the overview's head is in view");
    await d.assertClean();
    await d.page.close();
  });

  test("layout: the rule's time sits against its comma, and its next run follows an edit", async () => {
    for (const colorScheme of ["dark", "light"]) {
      const p = await open({ colorScheme });
      const { page } = p;
      await page.waitForSelector(".sidebar");
      await page.keyboard.press("Control+6");
      const rule = page.locator(".rule").first();
      await rule.waitFor();
      // The blank between the time's last glyph and the comma, against the
      // width of a space in the sentence's face.
      const { gap, space } = await rule.locator("select[aria-label=Time]").evaluate((sel) => {
        const s = getComputedStyle(sel);
        const ctx = document.createElement("canvas").getContext("2d");
        ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
        const textEnd = sel.getBoundingClientRect().left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft)
          + ctx.measureText(sel.selectedOptions[0].textContent).width;
        const range = document.createRange();
        range.setStart(sel.nextSibling, 0);
        range.setEnd(sel.nextSibling, 1);
        return { gap: range.getBoundingClientRect().left - textEnd, space: ctx.measureText(" ").width };
      });
      assert.ok(gap < space / 2, `a ${gap.toFixed(1)}px blank before the comma (a space is ${space.toFixed(1)}px)`);
      await shot(page, `layout-rules-${colorScheme}`);
      if (colorScheme === "dark") {
        assert.equal(await rule.locator(".rule-state").textContent(), "Next run Sun 3:00 AM");
        await rule.getByLabel("Day", { exact: true }).selectOption("2");
        await rule.getByLabel("Time", { exact: true }).selectOption("22:30");
        await page.waitForFunction(() => document.querySelector(".rule .rule-state")?.textContent === "Next run Tue 10:30 PM");
      }
      await p.assertClean();
      await page.close();
    }
  });

  test("layout: dialogs take focus, keep Tab inside and give it back", async () => {
    const p = await open();
    const { page } = p;
    await page.waitForSelector(".sidebar");

    // Quick look opened with Space from the slide hands focus back to it.
    await page.locator(".overview .slide .cell").first().waitFor();
    await page.locator(".slide").focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Space");
    await page.waitForSelector(".ql");
    assert.match(await focused(page), /^div\.ql\[/);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".ql").count(), 0);
    assert.match(await focused(page), /^div\.slide/);

    // The year in review, opened from the keyboard.
    await page.keyboard.press("Control+7");
    const opener = page.getByRole("button", { name: "Year in review" });
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: /in review$/ });
    await dialog.waitFor();
    await page.waitForFunction(() => !document.querySelector(".year-modal .btn-primary")?.disabled);
    const inside = () => page.evaluate(() => document.querySelector(".year-modal").contains(document.activeElement));
    assert.ok(await inside(), `focus on ${await focused(page)}`);
    const seen = new Set();
    for (const key of ["Tab", "Tab", "Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      assert.ok(await inside(), `${key} left the dialog for ${await focused(page)}`);
      seen.add(await focused(page));
    }
    assert.deepEqual([...seen].sort(), ["button.btn[Copy image]", "button.btn.btn-ghost.btn-sm[Close]", "button.btn.btn-primary[Save…]"].sort());
    await shot(page, "layout-year-dark");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.match(await focused(page), /Year in review/);

    // Check boxes say what they select.
    await page.keyboard.press("Control+3");
    assert.equal(await page.getByRole("checkbox", { name: "Select node_modules in brask", exact: true }).count(), 1);
    assert.equal(await page.getByRole("checkbox", { name: "Select all in brask", exact: true }).count(), 1);
    await page.keyboard.press("Control+2");
    const names = await page.locator(".row [role=checkbox]").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
    assert.ok(names.length > 0);
    for (const n of names) assert.match(n, /^Select .+ in [\w-]+$/);
    assert.equal(new Set(names).size, names.length, "every row's box has a name of its own");
    await p.assertClean();
    await page.close();
  });

  test("layout: the year in review in the light theme", async () => {
    const p = await open({ colorScheme: "light" });
    const { page } = p;
    await page.waitForSelector(".sidebar");
    await page.keyboard.press("Control+7");
    await page.getByRole("button", { name: "Year in review" }).click();
    await page.waitForFunction(() => !document.querySelector(".year-modal .btn-primary")?.disabled);
    assert.ok(await page.evaluate(() => document.querySelector(".year-modal").contains(document.activeElement)));
    await shot(page, "layout-year-light");
    await p.assertClean();
    await page.close();
  });
}
