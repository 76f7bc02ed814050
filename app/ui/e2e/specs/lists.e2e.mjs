// The four list views on the example machine, in chromium: heads, groups,
// filters, empty states, the strip button, and how they look.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { openPage, test } from "../kit.mjs";

const OUT = new URL("../out/", import.meta.url);
const shot = (name) => { mkdirSync(OUT, { recursive: true }); return new URL(name, OUT).pathname; };

async function openView(open, label, options = {}) {
  const p = await open(options);
  await p.page.waitForSelector(".sidebar nav");
  await p.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: label }).click();
  return p;
}

export default function (shared) {
  const open = (options) => openPage(shared.browser, shared.server.url, options);

  test("screens of every list view, dark and light", async () => {
    for (const scheme of ["dark", "light"]) {
      for (const [label, name] of [["Worktrees", "worktrees"], ["Projects", "projects"], ["Models", "models"], ["Caches & tools", "caches"]]) {
        const p = await openView(open, label, { colorScheme: scheme, reducedMotion: "reduce" });
        await p.page.waitForSelector(".page-head h1");
        await p.page.screenshot({ path: shot(`${name}-${scheme}.png`) });
        await p.assertClean();
        await p.page.close();
      }
    }
  });

  test("worktrees: head, groups, filters, empty state and a strip", async () => {
    const p = await openView(open, "Worktrees");
    const { page } = p;
    await page.waitForSelector(".group-block");
    assert.match(await page.locator(".page-head p").textContent(), /made it \(\d+ of \d+ matched\)\. A worktree is removable/);
    const headings = await page.locator(".group-head h2").allTextContents();
    const order = ["Claude Code", "Cursor", "Codex", "Conductor", "Other worktrees"];
    assert.deepEqual(headings, order.filter((h) => headings.includes(h)));
    assert.equal(await page.locator(".seg button[aria-pressed='true']").textContent(), "All dormant16");

    const search = page.getByRole("searchbox", { name: "Filter worktrees" });
    await search.fill("CLAUDE");
    assert.deepEqual(await page.locator(".group-head h2").allTextContents(), ["Claude Code"]);
    await search.fill("no such worktree anywhere");
    assert.equal(await page.locator(".empty").textContent(), "No worktrees hereNo dormant worktrees under the folders you scan.");
    await search.fill("");
    await page.getByRole("button", { name: /^Active/ }).click();
    assert.equal(await page.locator(".callout").count(), 0);
    await page.getByRole("button", { name: /^All dormant/ }).click();

    // Strip the first candidate: a toast, the same row, a smaller size.
    const row = page.locator(".row", { has: page.locator(".act .btn") }).first();
    const path = await row.locator(".path").getAttribute("title");
    const before = await row.locator(".num").nth(1).textContent();
    await row.locator(".act .btn").click();
    await page.waitForSelector(".toast", { timeout: 20000 });
    const same = page.locator(".row", { has: page.locator(`.path[title="${path}"]`) });
    await page.waitForFunction(([p, b]) => {
      const el = [...document.querySelectorAll(".row .path")].find((e) => e.getAttribute("title") === p);
      return el && el.closest(".row").querySelectorAll(".num")[1].textContent !== b;
    }, [path, before], { timeout: 20000 });
    assert.equal(await same.count(), 1);
    assert.equal(await same.locator(".act .btn").count(), 0);
    await page.locator(".page").screenshot({ path: shot("worktrees-after-strip.png") });
    await p.assertClean();
    await page.close();
  });

  test("projects, models and caches: heads, toggles, filters and empty states", async () => {
    const p = await openView(open, "Projects");
    const { page } = p;
    await page.waitForSelector(".group-block");
    const idle = await page.locator(".page-head p").textContent();
    assert.match(idle, /^\d+ projects untouched for 30\+ days holding /);
    await page.getByRole("button", { name: "Include active" }).click();
    assert.match(await page.locator(".page-head p").textContent(), /^\d+ projects holding /);
    await page.getByRole("searchbox", { name: "Filter projects" }).fill("node_modules");
    assert.equal(await page.locator(".empty").textContent(), "No idle projectsNothing under the folders you scan has been idle for 30+ days.");

    // Leaving the view forgets its filters.
    const nav = page.getByRole("navigation", { name: "Sections" });
    await nav.getByRole("button", { name: /^Models/ }).click();
    await nav.getByRole("button", { name: /^Projects/ }).click();
    assert.equal(await page.locator(".seg button[aria-pressed='true']").textContent(), "Idle projects");
    assert.equal(await page.getByRole("searchbox", { name: "Filter projects" }).inputValue(), "");

    await nav.getByRole("button", { name: /^Models/ }).click();
    assert.match(await page.locator(".page-head p").textContent(), /^Every local model, container image and simulator runtime in one place: \d+ items, /);
    await page.getByRole("button", { name: "Images & runtimes" }).click();
    const kinds = await page.locator(".model-src").allTextContents();
    assert.ok(kinds.length > 0 && kinds.every((k) => k === "Docker image" || k === "Simulator runtime"), kinds.join());
    await page.getByRole("button", { name: "Largest" }).click();
    const sizes = await page.locator(".model").evaluateAll((cards) => cards.length);
    assert.equal(sizes, kinds.length);

    await nav.getByRole("button", { name: /^Caches/ }).click();
    assert.deepEqual(await page.locator(".group-head h2").allTextContents(),
      ["Package caches", "Xcode", "Docker & containers", "Editor caches", "Android"]);
    assert.equal(await page.locator(".row .path[title^='docker://']").count(), 0);
    assert.equal(await page.locator(".model-src").count(), 0);
    await p.assertClean();
    await page.close();
  });
}
