// The one entry of the browser tests: one server, one browser, every spec in
// e2e/specs/ run against them in this process.
import { after, before } from "node:test";
import { readdirSync } from "node:fs";
import { launch, serveDist } from "./kit.mjs";

export const shared = {};

before(async () => {
  shared.server = await serveDist();
  shared.browser = await launch();
});

after(async () => {
  await shared.browser?.close();
  await shared.server?.close();
});

const dir = new URL("./specs/", import.meta.url);
for (const name of readdirSync(dir).filter((n) => n.endsWith(".e2e.mjs")).sort()) {
  const spec = await import(new URL(name, dir));
  spec.default(shared);
}
