// The four list views on the example machine, in chromium: heads, groups,
// filters, empty states, the strip button, and how they look.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { openPage } from "../kit.mjs";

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
}
